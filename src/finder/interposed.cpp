// What this program defines in place of Tesseract's and Leptonica's own.
// The libraries call each through their procedure linkage tables, so the
// program's own definition, exported (see CMakeLists.txt), is the one they
// find. Each keeps what the engines read exactly as it was.
#include <tesseract/baseapi.h>
#include <tesseract/version.h>

#include <leptonica/allheaders.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

// Tesseract's table of the ambiguities common to all languages ("rn" read
// as "m" and the like) serves the checks of its old engine alone, which
// reading by LSTM never makes; yet every engine fills it as it loads, and
// the sorted lists it fills take half of the load, two thirds for English.
// Here the table stays empty, as it is for a language without ambiguities.
// Should the library's loader ever change its signature, the name no longer
// matches and engines load as before, only slower.
extern "C" [[gnu::visibility("default")]] void
_ZN9tesseract13UnicharAmbigs13LoadUniversalERKNS_10UNICHARSETEPS1_(void *, const void *, void *)
{ }

// The same for the templates that the old engine's adaptive classifier
// learns into, one for each character the language has: 24 MB for Chinese,
// two thirds of the engine, allocated as it loads although nothing is ever
// learnt (classify_enable_learning is off). Reading by LSTM only asks
// whether they are empty, so they are made for no characters but the few
// every character set starts with. Should either constructor change its
// name, the templates are made as before.
extern "C" [[gnu::visibility("default")]] void
_ZN9tesseract22ADAPT_TEMPLATES_STRUCTC1ERNS_10UNICHARSETE(void *templates, void *characters)
{
    using Constructor = void (*)(void *, void *);
    static const auto library = reinterpret_cast<Constructor>(
        ::dlsym(RTLD_NEXT, "_ZN9tesseract22ADAPT_TEMPLATES_STRUCTC1ERNS_10UNICHARSETE"));
    static void *const none = [] {
        using Empty = void (*)(void *);
        const auto empty
            = reinterpret_cast<Empty>(::dlsym(RTLD_DEFAULT, "_ZN9tesseract10UNICHARSETC1Ev"));
        if (!empty)
            return static_cast<void *>(nullptr);
        void *set = ::operator new(std::size_t(1) << 16); // far more than a UNICHARSET takes
        empty(set);
        return set;
    }();
    library(templates, none ? none : characters);
}

// Leptonica's bitmap font, which every Tesseract object makes as it is
// built (decoding compressed pictures of the glyphs) to label debug
// pictures that nothing here asks for; and the helper builds engines that
// lay pages out for every page. There is none: Leptonica's bmfDestroy takes
// a null font as it is.
extern "C" [[gnu::visibility("default")]] L_BMF *bmfCreate(const char *, l_int32)
{
    return nullptr;
}

// Tesseract's networks step through a line's two-dimensional data with an
// index (StrideMap::Index), and each step is a call through the library's
// procedure linkage table that makes more such calls: reading a line spent
// more time in these steps than in the network's arithmetic. Here, the same
// steps, each whole. They rely on the layout of the map and of its index,
// the same in every Tesseract since 4.0. The library's steps not defined
// here (Decrement, InitToLastOfBatch) call these in turn.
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

// A layer's input or output, as Tesseract 5.3.0 lays it out (NetworkIO):
// its values in floating point or in bytes, one row of them for each step.
constexpr std::size_t bytesAt = 0x28, featuresAt = 0x38, inBytesAt = 0x40, mapAt = 0x48;
// The convolution (Convolve), its base class's fields first (Network).
constexpr std::size_t inputsAt = 0x18, outputsAt = 0x1c, randomAt = 0x58, halfWidthAt = 0x60,
                      halfHeightAt = 0x64;

template <typename T> T &field(void *object, std::size_t offset)
{
    return *reinterpret_cast<T *>(static_cast<char *>(object) + offset);
}

template <typename T> const T &field(const void *object, std::size_t offset)
{
    return *reinterpret_cast<const T *>(static_cast<const char *>(object) + offset);
}

// Whether the library's objects are laid out as the fields above say.
bool laidOutAsKnown()
{
    static const bool known = std::string_view(tesseract::TessBaseAPI::Version()) == "5.3.0";
    return known;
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

// The first layer of every model, a convolution that stacks each pixel's
// neighbours, steps so for every neighbour of every pixel: half of the
// network's time. Its own definition here walks the line directly instead,
// for Tesseract 5.3.0, whose objects' layout it was written against; on
// another version, a model in floating point, or asked to show its work, it
// leaves the step to the library.
//
// Each pixel's neighbours, `2 * halfWidth + 1` columns of `2 * halfHeight +
// 1` each, stacked into its output step; a neighbour beyond the line's edge
// is noise from the layer's own generator, drawn in the same order as the
// library draws it, so that a line reads the same.
[[gnu::visibility("default")]] void
_ZN9tesseract8Convolve7ForwardEbRKNS_9NetworkIOEPKNS_15TransposedArrayEPNS_14NetworkScratchEPS1_(
    void *layer, bool debug, const void *input, const void *transposed, void *scratch, void *output)
{
    using Forward = void (*)(void *, bool, const void *, const void *, void *, void *);
    static const auto library = reinterpret_cast<Forward>(
        ::dlsym(RTLD_NEXT,
                "_ZN9tesseract8Convolve7ForwardEbRKNS_9NetworkIOEPKNS_15TransposedArrayEPNS_"
                "14NetworkScratchEPS1_"));
    using ResizeToMap = void (*)(void *, bool, const StrideMap &, int);
    static const auto resizeToMap = reinterpret_cast<ResizeToMap>(
        ::dlsym(RTLD_DEFAULT, "_ZN9tesseract9NetworkIO11ResizeToMapEbRKNS_9StrideMapEi"));
    using Randomize = void (*)(void *, int, int, int, void *);
    static const auto randomize = reinterpret_cast<Randomize>(
        ::dlsym(RTLD_DEFAULT, "_ZN9tesseract9NetworkIO9RandomizeEiiiPNS_5TRandE"));
    if (!resizeToMap || !randomize || !laidOutAsKnown() || debug
        || !field<bool>(input, inBytesAt)) {
        library(layer, debug, input, transposed, scratch, output);
        return;
    }
    const int inputs = field<int>(layer, inputsAt);
    const int halfWidth = field<int>(layer, halfWidthAt);
    const int halfHeight = field<int>(layer, halfHeightAt);
    void *const random = field<void *>(layer, randomAt);
    const StrideMap &map = field<StrideMap>(input, mapAt);
    resizeToMap(output, true, map, field<int>(layer, outputsAt));
    const auto *from = field<const signed char *>(input, bytesAt);
    auto *to = field<signed char *>(output, bytesAt);
    const int fromFeatures = field<int>(input, featuresAt),
              toFeatures = field<int>(output, featuresAt);
    const int column = (2 * halfHeight + 1) * inputs;
    Index at{&map, 0, {0, 0, 0}};
    do {
        const int lastX = maxIndexOf(at, width), lastY = maxIndexOf(at, height);
        const int x = at.indices[width], y = at.indices[height];
        signed char *const out = to + std::ptrdiff_t(at.t) * toFeatures;
        int offset = 0;
        for (int dx = -halfWidth; dx <= halfWidth; ++dx) {
            if (x + dx < 0 || x + dx > lastX) {
                randomize(output, at.t, offset, column, random);
                offset += column;
                continue;
            }
            for (int dy = -halfHeight; dy <= halfHeight; ++dy, offset += inputs) {
                if (y + dy < 0 || y + dy > lastY) {
                    randomize(output, at.t, offset, inputs, random);
                    continue;
                }
                const int t = at.t + dx * map.tIncrements[width] + dy * map.tIncrements[height];
                const signed char *const in = from + std::ptrdiff_t(t) * fromFeatures;
                for (int i = 0; i < inputs; ++i)
                    out[offset + i] = in[i];
            }
        }
    } while (_ZN9tesseract9StrideMap5Index9IncrementEv(&at));
}

// Each layer's output for one step, from floating point to bytes (int8
// models): in the library, a branch for each value's sign, which makes it
// the most costly call of reading after the network's arithmetic. Here the
// same rounding (half away from zero) and range, in vector instructions.
[[gnu::visibility("default")]] void
_ZN9tesseract9NetworkIO17WriteTimeStepPartEiiiPKf(void *io, int t, int offset, int count,
                                                  const float *values)
{
    using Write = void (*)(void *, int, int, int, const float *);
    static const auto library = reinterpret_cast<Write>(
        ::dlsym(RTLD_NEXT, "_ZN9tesseract9NetworkIO17WriteTimeStepPartEiiiPKf"));
    if (!laidOutAsKnown() || !field<bool>(io, inBytesAt)) {
        library(io, t, offset, count, values);
        return;
    }
    signed char *const out = field<signed char *>(io, bytesAt)
        + std::ptrdiff_t(t) * field<int>(io, featuresAt) + offset;
    for (int i = 0; i < count; ++i) {
        // A layer's values lie in [-1, 1]; any beyond still make ±127.
        const float scaled = values[i] * 127.0f;
        const int rounded = int(std::min(std::fabs(scaled) + 0.5f, 127.5f));
        out[i] = static_cast<signed char>(scaled >= 0 ? rounded : -rounded);
    }
}

// A step of the maxima that a pooling layer keeps, from one of the steps it
// pools: in bytes, without a branch for each value.
[[gnu::visibility("default")]] void
_ZN9tesseract9NetworkIO15MaxpoolTimeStepEiRKS0_iPi(void *io, int t, const void *source, int sourceT,
                                                   int *from)
{
    using Maxpool = void (*)(void *, int, const void *, int, int *);
    static const auto library = reinterpret_cast<Maxpool>(
        ::dlsym(RTLD_NEXT, "_ZN9tesseract9NetworkIO15MaxpoolTimeStepEiRKS0_iPi"));
    if (!laidOutAsKnown() || !field<bool>(io, inBytesAt) || !field<bool>(source, inBytesAt)) {
        library(io, t, source, sourceT, from);
        return;
    }
    const int count = field<int>(io, featuresAt);
    signed char *const out = field<signed char *>(io, bytesAt) + std::ptrdiff_t(t) * count;
    const signed char *const in = field<const signed char *>(source, bytesAt)
        + std::ptrdiff_t(sourceT) * field<int>(source, featuresAt);
    for (int i = 0; i < count; ++i) {
        const bool larger = out[i] < in[i];
        out[i] = larger ? in[i] : out[i];
        from[i] = larger ? sourceT : from[i];
    }
}

} // extern "C"

// Tesseract keeps the picture of each line it reads as a PNG file in memory
// (ImageData, which serves training data too), written and read back within
// the same reading: a twentieth of the helper's time. Here it is kept as
// Leptonica's uncompressed serialisation, which reads back the same pixels,
// and the resolution after it, which that leaves out.
extern "C" [[gnu::visibility("default")]] void
_ZN9tesseract9ImageData14SetPixInternalENS_5ImageEPSt6vectorIcSaIcEE(Pix *pix,
                                                                     std::vector<char> *bytes)
{
    l_uint32 *data = nullptr;
    std::size_t size = 0;
    if (pixSerializeToMemory(pix, &data, &size) == 0) {
        const l_int32 resolution[2] = {pixGetXRes(pix), pixGetYRes(pix)};
        bytes->resize(size + sizeof resolution);
        std::memcpy(bytes->data(), data, size);
        std::memcpy(bytes->data() + size, resolution, sizeof resolution);
        lept_free(data);
    } else {
        bytes->clear();
    }
    pixDestroy(&pix);
}

extern "C" [[gnu::visibility("default")]] Pix *
_ZN9tesseract9ImageData14GetPixInternalERKSt6vectorIcSaIcEE(const std::vector<char> &bytes)
{
    l_int32 resolution[2];
    if (bytes.size() <= sizeof resolution)
        return nullptr;
    const std::size_t size = bytes.size() - sizeof resolution;
    // Written above, into memory aligned for any type.
    Pix *pix = pixDeserializeFromMemory(reinterpret_cast<const l_uint32 *>(bytes.data()), size);
    if (!pix)
        return nullptr;
    std::memcpy(resolution, bytes.data() + size, sizeof resolution);
    pixSetResolution(pix, resolution[0], resolution[1]);
    return pix;
}
