// Tesseract's networks step through a line's two-dimensional data with an
// index (StrideMap::Index), and each step is a call through the library's
// procedure linkage table that makes more such calls: reading a line spent
// more time in these steps than in the network's arithmetic. The library
// calls them through that table, so this program's own definitions,
// exported (see CMakeLists.txt), take their place: the same steps, each
// whole. They rely on the layout of the map and of its index, the same in
// every Tesseract since 4.0. The library's steps not defined here
// (Decrement, InitToLastOfBatch) call these in turn.
#include <tesseract/version.h>

#include <vector>

static_assert(TESSERACT_MAJOR_VERSION == 5, "the layout of StrideMap below is Tesseract 5's");

namespace {

constexpr int batch = 0, height = 1, width = 2, dimensions = 3;

struct StrideMap {
    int shape[dimensions];
    int tIncrements[dimensions];
    // Of each picture in the batch, where they differ.
    std::vector<int> heights;
    std::vector<int> widths;
};

struct Index {
    const StrideMap *map;
    int t;
    int indices[dimensions];
};

int maxIndexOf(const Index &index, int dimension)
{
    const int largest = index.map->shape[dimension] - 1;
    if (dimension == batch)
        return largest;
    const std::vector<int> &sizes = dimension == height ? index.map->heights : index.map->widths;
    const auto picture = static_cast<std::size_t>(index.indices[batch]);
    if (picture >= sizes.size() || sizes[picture] > largest)
        return largest;
    return sizes[picture] - 1;
}

bool isValid(const Index &index)
{
    for (const int i : index.indices)
        if (i < 0)
            return false;
    for (int d = 0; d < dimensions; ++d)
        if (index.indices[d] > maxIndexOf(index, d))
            return false;
    return true;
}

void setT(Index &index)
{
    index.t = 0;
    for (int d = 0; d < dimensions; ++d)
        index.t += index.indices[d] * index.map->tIncrements[d];
}

} // namespace

extern "C" {

[[gnu::visibility("default")]] int
_ZNK9tesseract9StrideMap5Index13MaxIndexOfDimENS_14FlexDimensionsE(const Index *index,
                                                                   int dimension)
{
    return maxIndexOf(*index, dimension);
}

[[gnu::visibility("default")]] bool _ZNK9tesseract9StrideMap5Index7IsValidEv(const Index *index)
{
    return isValid(*index);
}

[[gnu::visibility("default")]] bool
_ZNK9tesseract9StrideMap5Index6IsLastENS_14FlexDimensionsE(const Index *index, int dimension)
{
    return index->indices[dimension] == maxIndexOf(*index, dimension);
}

// To the next position, the width's index fastest; false past the last,
// where every index is back at 0.
[[gnu::visibility("default")]] bool _ZN9tesseract9StrideMap5Index9IncrementEv(Index *index)
{
    for (int d = dimensions - 1; d >= 0; --d) {
        if (index->indices[d] != maxIndexOf(*index, d)) {
            index->t += index->map->tIncrements[d];
            ++index->indices[d];
            return true;
        }
        index->t -= index->map->tIncrements[d] * index->indices[d];
        index->indices[d] = 0;
    }
    return false;
}

[[gnu::visibility("default")]] void _ZN9tesseract9StrideMap5Index15SetTFromIndicesEv(Index *index)
{
    setT(*index);
}

[[gnu::visibility("default")]] bool
_ZN9tesseract9StrideMap5Index9AddOffsetEiNS_14FlexDimensionsE(Index *index, int offset,
                                                              int dimension)
{
    index->indices[dimension] += offset;
    setT(*index);
    return isValid(*index);
}

} // extern "C"
