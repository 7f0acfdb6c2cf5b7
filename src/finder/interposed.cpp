// What this program defines in place of Tesseract's and Leptonica's own.
// The libraries call each through their procedure linkage tables, so the
// program's own definition, exported (see CMakeLists.txt), is the one they
// find. Each keeps what the engines read exactly as it was.
#include <tesseract/baseapi.h>
#include <tesseract/version.h>

#include <leptonica/allheaders.h>

#include <dlfcn.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

// A function or object of the program's or its libraries' by its name; and
// the library's own definition of one that this file defines in its place.
template <typename T> T *symbol(const char *name)
{
    return reinterpret_cast<T *>(::dlsym(RTLD_DEFAULT, name));
}

template <typename T> T *librarys(const char *name)
{
    return reinterpret_cast<T *>(::dlsym(RTLD_NEXT, name));
}

} // namespace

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
    using Constructor = void(void *, void *);
    static Constructor *const library
        = librarys<Constructor>("_ZN9tesseract22ADAPT_TEMPLATES_STRUCTC1ERNS_10UNICHARSETE");
    static void *const none = [] {
        using Empty = void(void *);
        Empty *const empty = symbol<Empty>("_ZN9tesseract10UNICHARSETC1Ev");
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
    using Forward = void(void *, bool, const void *, const void *, void *, void *);
    static Forward *const library
        = librarys<Forward>("_ZN9tesseract8Convolve7ForwardEbRKNS_9NetworkIOEPKNS_"
                            "15TransposedArrayEPNS_14NetworkScratchEPS1_");
    using ResizeToMap = void(void *, bool, const StrideMap &, int);
    static ResizeToMap *const resizeToMap
        = symbol<ResizeToMap>("_ZN9tesseract9NetworkIO11ResizeToMapEbRKNS_9StrideMapEi");
    using Randomize = void(void *, int, int, int, void *);
    static Randomize *const randomize
        = symbol<Randomize>("_ZN9tesseract9NetworkIO9RandomizeEiiiPNS_5TRandE");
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
    // Where each neighbour lies from the pixel, in the order stacked.
    std::vector<std::ptrdiff_t> neighbours;
    for (int dx = -halfWidth; dx <= halfWidth; ++dx)
        for (int dy = -halfHeight; dy <= halfHeight; ++dy)
            neighbours.push_back(
                std::ptrdiff_t(dx * map.tIncrements[width] + dy * map.tIncrements[height])
                * fromFeatures);
    Index at{&map, 0, {0, 0, 0}};
    do {
        const int lastX = maxIndexOf(at, width), lastY = maxIndexOf(at, height);
        const int x = at.indices[width], y = at.indices[height];
        signed char *const out = to + std::ptrdiff_t(at.t) * toFeatures;
        // A pixel whose neighbours all lie within the line, as most do.
        if (x >= halfWidth && x + halfWidth <= lastX && y >= halfHeight
            && y + halfHeight <= lastY) {
            const signed char *const centre = from + std::ptrdiff_t(at.t) * fromFeatures;
            for (std::size_t k = 0; k < neighbours.size(); ++k)
                std::memcpy(out + std::ptrdiff_t(k) * inputs, centre + neighbours[k],
                            std::size_t(inputs));
            continue;
        }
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
    using Write = void(void *, int, int, int, const float *);
    static Write *const library
        = librarys<Write>("_ZN9tesseract9NetworkIO17WriteTimeStepPartEiiiPKf");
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
    using Maxpool = void(void *, int, const void *, int, int *);
    static Maxpool *const library
        = librarys<Maxpool>("_ZN9tesseract9NetworkIO15MaxpoolTimeStepEiRKS0_iPi");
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

// The networks' arithmetic: each layer's weights (bytes) by its input
// (bytes), through the product that Tesseract chose for the processor as it
// loaded (IntSimdMatrix), AVX2's on a processor with AVX-512 too. Here,
// where the processor has AVX-512's byte products (VNNI), the same sums in
// a quarter of the instructions, over the weights as the library shaped
// them for AVX2: the product is swapped before any engine loads, and the
// shaping stays the library's. The sums are the same whole numbers, and
// become the same floating point values.
namespace {

// Tesseract 5's IntSimdMatrix: its product, and the shape of the weights it
// takes (outputs to a register, most registers, inputs to a register, inputs
// to a group).
struct IntSimdMatrix {
    using Dot = void (*)(int outputs, int inputsAndBias, const std::int8_t *weights,
                         const float *scales, const std::int8_t *input, float *output);
    Dot dot;
    int shape[4];
};

#define BRIMLOW_VNNI gnu::target("avx512f,avx512bw,avx512vl,avx512vnni")

// VNNI multiplies unsigned bytes by signed ones: the weights come offset by
// 128 to be unsigned, and 128 times the input's sum is taken away again.
template <int lanes>
[[BRIMLOW_VNNI, gnu::always_inline]] inline void add(__m512i &sum, __m512i input,
                                                     const std::int8_t *weights)
{
    // A register of 8 outputs is half a register.
    constexpr __mmask64 usedBytes = lanes == 16 ? ~0ull : (1ull << 32) - 1;
    const __m512i four = _mm512_xor_si512(_mm512_maskz_loadu_epi8(usedBytes, weights),
                                          _mm512_set1_epi8(char(0x80)));
    sum = _mm512_dpbusd_epi32(sum, four, input);
}

template <int lanes>
[[BRIMLOW_VNNI, gnu::always_inline]] inline void
write(__m512i sum, __m512i offset, const std::int8_t *biases, const float *scales, float *output)
{
    constexpr __mmask16 used = (1u << lanes) - 1;
    const __m512i bias
        = _mm512_mullo_epi32(_mm512_maskz_cvtepi8_epi32(used, _mm_maskz_loadu_epi8(used, biases)),
                             _mm512_set1_epi32(127));
    sum = _mm512_add_epi32(_mm512_sub_epi32(sum, offset), bias);
    _mm512_mask_storeu_ps(
        output, used,
        _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(used, sum), _mm512_maskz_loadu_ps(used, scales)));
}

// A group of `registers` registers of `lanes` outputs, over every group of
// four inputs: each input group's weights are the four of each output in
// turn, and the outputs' biases follow the last.
template <int lanes, int registers>
[[BRIMLOW_VNNI]] void outputsOf(const std::int8_t *weights, const float *scales,
                                const std::int8_t *input, int groups, std::int32_t inputSum,
                                float *output)
{
    __m512i sum0 = _mm512_setzero_si512(), sum1 = sum0, sum2 = sum0, sum3 = sum0;
    for (int g = 0; g < groups; ++g, weights += 4 * lanes * registers) {
        std::int32_t four;
        std::memcpy(&four, input + 4 * g, sizeof four);
        const __m512i inputs = _mm512_set1_epi32(four);
        add<lanes>(sum0, inputs, weights);
        if constexpr (registers > 1)
            add<lanes>(sum1, inputs, weights + 4 * lanes);
        if constexpr (registers > 2) {
            add<lanes>(sum2, inputs, weights + 8 * lanes);
            add<lanes>(sum3, inputs, weights + 12 * lanes);
        }
    }
    const __m512i offset = _mm512_set1_epi32(128 * inputSum);
    write<lanes>(sum0, offset, weights, scales, output);
    if constexpr (registers > 1)
        write<lanes>(sum1, offset, weights + lanes, scales + lanes, output + lanes);
    if constexpr (registers > 2) {
        write<lanes>(sum2, offset, weights + 2 * lanes, scales + 2 * lanes, output + 2 * lanes);
        write<lanes>(sum3, offset, weights + 3 * lanes, scales + 3 * lanes, output + 3 * lanes);
    }
}

// The sum of `count` bytes, 64 at a time.
[[BRIMLOW_VNNI]] std::int32_t sumOf(const std::int8_t *bytes, int count)
{
    __m512i sum = _mm512_setzero_si512();
    for (int k = 0; k < count; k += 64) {
        const __mmask64 used = count - k >= 64 ? ~0ull : (1ull << (count - k)) - 1;
        sum = _mm512_dpbusd_epi32(sum, _mm512_set1_epi8(1),
                                  _mm512_maskz_loadu_epi8(used, bytes + k));
    }
    alignas(64) std::int32_t lanes[16];
    _mm512_store_si512(lanes, sum);
    return std::accumulate(std::begin(lanes), std::end(lanes), std::int32_t(0));
}

#undef BRIMLOW_VNNI

// As the library's AVX2 product: groups of 64 outputs while they last, then
// one of 32, 16 and 8 where the outputs (rounded up to 8) still need them.
void dotWithVnni(int outputs, int inputsAndBias, const std::int8_t *weights, const float *scales,
                 const std::int8_t *input, float *output)
{
    const int groups = (inputsAndBias - 1 + 3) / 4;
    // The sum of every input the groups take, padding and all, each of
    // whose weights is offset.
    const std::int32_t inputSum = sumOf(input, 4 * groups);
    int left = (outputs + 7) / 8 * 8;
    for (const int size : {64, 32, 16, 8})
        while (left >= size) {
            const auto outputs = size == 64 ? outputsOf<16, 4>
                : size == 32                ? outputsOf<16, 2>
                : size == 16                ? outputsOf<16, 1>
                                            : outputsOf<8, 1>;
            outputs(weights, scales, input, groups, inputSum, output);
            weights += std::ptrdiff_t(4 * groups + 1) * size;
            scales += size;
            output += size;
            left -= size;
        }
}

// Swapped in as the program starts: after the library has chosen its
// product, before any engine loads.
[[maybe_unused]] const bool vnniChosen = [] {
    const IntSimdMatrix **const chosen
        = symbol<const IntSimdMatrix *>("_ZN9tesseract13IntSimdMatrix13intSimdMatrixE");
    const IntSimdMatrix *const avx2
        = symbol<const IntSimdMatrix>("_ZN9tesseract13IntSimdMatrix17intSimdMatrixAVX2E");
    constexpr int avx2Shape[4] = {8, 8, 32, 4};
    __builtin_cpu_init();
    if (!chosen || !avx2 || *chosen != avx2 || !laidOutAsKnown()
        || !std::equal(std::begin(avx2Shape), std::end(avx2Shape), avx2->shape)
        || !__builtin_cpu_supports("avx512vnni") || !__builtin_cpu_supports("avx512bw")
        || !__builtin_cpu_supports("avx512vl"))
        return false;
    static IntSimdMatrix vnni = *avx2;
    vnni.dot = dotWithVnni;
    *chosen = &vnni;
    return true;
}();

} // namespace

// A recurrent layer (LSTM) steps along the line: at each step, its four
// gates' products, their squashing (Tesseract's tables for tanh and the
// logistic function, looked up and interpolated one value at a time, a
// seventh of all reading), and the cell's state. Here, for Tesseract
// 5.3.0's layers of one dimension without a softmax of their own, which are
// all that its int8 models hold, the same steps with the squashing in
// AVX-512 (where the processor has it), the lookups and the interpolation
// done in the same order in the same single precision: the same values.
// Any other layer, or one asked to show its work or that learns, is the
// library's.
namespace {

// The layer's fields, as Tesseract 5.3.0 lays out an LSTM.
constexpr std::size_t typeAt = 0x8, trainingAt = 0xc, statesAt = 0x64, feedbackAt = 0x68,
                      twoDimensionalAt = 0x6c, gatesAt = 0x70, gateSize = 0xf8, softmaxAt = 0x548,
                      sourceAt = 0x550, inputMapAt = 0x960, inputWidthAt = 0x9a8;
constexpr std::size_t widthAt = 0x34; // of a NetworkIO in bytes: its steps
constexpr int plainLstm = 14, summary = 15, learning = 1;
enum Gate { cellInput, inputGate, forgetGate, outputGate, gates };

constexpr int tableSize = 4096;
constexpr float tableScale = 256.0f, stateClip = 100.0f;

// Tesseract's Tanh or Logistic of each value: of -x for x < 0, negated (or
// taken from 1); the table's value at x * 256, interpolated linearly to the
// next, and 1 from the table's last entry on.
template <bool logistic>
[[gnu::target("avx512f,avx512dq")]] void squash(float *values, int count, const float *table)
{
    const __m512 scale = _mm512_set1_ps(tableScale), one = _mm512_set1_ps(1.0f);
    const __m512i sign = _mm512_set1_epi32(std::int32_t(0x80000000u));
    for (int i = 0; i < count; i += 16) {
        const __mmask16 used = count - i >= 16 ? 0xffff : __mmask16((1u << (count - i)) - 1);
        const __m512i bits = _mm512_castps_si512(_mm512_maskz_loadu_ps(used, values + i));
        const __mmask16 negative
            = _mm512_cmp_ps_mask(_mm512_castsi512_ps(bits), _mm512_setzero_ps(), _CMP_LT_OQ);
        const __m512 x = _mm512_mul_ps(
            _mm512_castsi512_ps(_mm512_mask_xor_epi32(bits, negative, bits, sign)), scale);
        // The entry as the library converts the value: to 64 bits (their
        // least where it does not fit, as infinity and not a number do not),
        // of which it keeps 32; 1 from the table's last entry on, where the
        // entry looked up is 0. (Masked forms throughout, all lanes used:
        // GCC 12 warns of the others' undefined start.)
        const __m256i low8 = _mm512_maskz_cvtepi64_epi32(
            0xff, _mm512_maskz_cvttps_epi64(0xff, _mm512_maskz_extractf32x8_ps(0xff, x, 0)));
        const __m256i high8 = _mm512_maskz_cvtepi64_epi32(
            0xff, _mm512_maskz_cvttps_epi64(0xff, _mm512_maskz_extractf32x8_ps(0xff, x, 1)));
        const __m512i converted = _mm512_maskz_inserti64x4(
            0xff, _mm512_maskz_inserti64x4(0xff, _mm512_setzero_si512(), low8, 0), high8, 1);
        const __mmask16 beyond
            = _mm512_cmpge_epu32_mask(converted, _mm512_set1_epi32(tableSize - 1));
        const __m512i index = _mm512_mask_mov_epi32(converted, beyond, _mm512_setzero_si512());
        // Each entry with the next, eight pairs a gather, split into the
        // entries and the next ones.
        const __m512i first = _mm512_mask_i32gather_epi64(
            _mm512_setzero_si512(), 0xff, _mm512_maskz_extracti64x4_epi64(0xff, index, 0), table,
            4);
        const __m512i second = _mm512_mask_i32gather_epi64(
            _mm512_setzero_si512(), 0xff, _mm512_maskz_extracti64x4_epi64(0xff, index, 1), table,
            4);
        const __m512i evens
            = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const __m512 low = _mm512_castsi512_ps(_mm512_permutex2var_epi32(first, evens, second));
        const __m512 high = _mm512_castsi512_ps(_mm512_permutex2var_epi32(
            first, _mm512_add_epi32(evens, _mm512_set1_epi32(1)), second));
        __m512 y = _mm512_add_ps(
            _mm512_mul_ps(_mm512_sub_ps(high, low),
                          _mm512_sub_ps(x, _mm512_maskz_cvtepi32_ps(0xffff, index))),
            low);
        y = _mm512_mask_mov_ps(y, beyond, one);
        y = logistic ? _mm512_mask_sub_ps(y, negative, one, y)
                     : _mm512_castsi512_ps(_mm512_mask_xor_epi32(_mm512_castps_si512(y), negative,
                                                                 _mm512_castps_si512(y), sign));
        _mm512_mask_storeu_ps(values + i, used, y);
    }
}

// Tesseract's table for tanh or for the logistic function, where squash()
// serves: Tesseract 5.3.0, whose tables it reads as that version makes
// them, on a processor with AVX-512 (F and DQ). Null otherwise.
const float *tableFor(bool logistic)
{
    static const bool squashes = laidOutAsKnown()
        && (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"))
        && __builtin_cpu_supports("avx512dq");
    static const float *const tanhTable
        = squashes ? symbol<const float>("_ZN9tesseract9TanhTableE") : nullptr;
    static const float *const logisticTable
        = squashes ? symbol<const float>("_ZN9tesseract13LogisticTableE") : nullptr;
    return logistic ? logisticTable : tanhTable;
}

} // namespace

extern "C" [[gnu::visibility("default")]] void
_ZN9tesseract4LSTM7ForwardEbRKNS_9NetworkIOEPKNS_15TransposedArrayEPNS_14NetworkScratchEPS1_(
    void *layer, bool debug, const void *input, const void *transposed, void *scratch, void *output)
{
    using Forward = void(void *, bool, const void *, const void *, void *, void *);
    static Forward *const library
        = librarys<Forward>("_ZN9tesseract4LSTM7ForwardEbRKNS_9NetworkIOEPKNS_"
                            "15TransposedArrayEPNS_14NetworkScratchEPS1_");
    const float *const tanhTable = tableFor(false), *const logisticTable = tableFor(true);
    using ResizeForward = void(void *, const void *);
    static ResizeForward *const resizeForward
        = symbol<ResizeForward>("_ZN9tesseract4LSTM13ResizeForwardERKNS_9NetworkIOE");
    using ResizeToMap = void(void *, bool, const StrideMap &, int);
    static ResizeToMap *const resizeToMap
        = symbol<ResizeToMap>("_ZN9tesseract9NetworkIO11ResizeToMapEbRKNS_9StrideMapEi");
    using ResizeXTo1 = void(void *, const void *, int);
    static ResizeXTo1 *const resizeXTo1
        = symbol<ResizeXTo1>("_ZN9tesseract9NetworkIO10ResizeXTo1ERKS0_i");
    using CopyStep = void(void *, int, int, int, const void *, int, int);
    static CopyStep *const copyStep
        = symbol<CopyStep>("_ZN9tesseract9NetworkIO19CopyTimeStepGeneralEiiiRKS0_ii");
    using WriteStep = void(void *, int, const float *);
    static WriteStep *const writeStep
        = symbol<WriteStep>("_ZN9tesseract9NetworkIO13WriteTimeStepEiPKf");
    using Product = void(const void *, const std::int8_t *, float *);
    static Product *const product
        = symbol<Product>("_ZNK9tesseract12WeightMatrix15MatrixDotVectorEPKaPf");
    static const bool known = tableFor(false) && tableFor(true) && resizeForward && resizeToMap
        && resizeXTo1 && copyStep && writeStep && product;
    const int type = field<int>(layer, typeAt);
    if (!known || debug || (type != plainLstm && type != summary)
        || field<int>(layer, trainingAt) == learning || field<void *>(layer, softmaxAt)
        || field<bool>(layer, twoDimensionalAt) || !field<bool>(input, inBytesAt)) {
        library(layer, debug, input, transposed, scratch, output);
        return;
    }
    const StrideMap &map = field<StrideMap>(input, mapAt);
    field<StrideMap>(layer, inputMapAt) = map;
    field<int>(layer, inputWidthAt) = field<int>(input, widthAt);
    const int inputs = field<int>(layer, inputsAt), outputs = field<int>(layer, outputsAt);
    if (type == summary)
        resizeXTo1(output, input, outputs);
    else
        resizeToMap(output, true, map, outputs);
    resizeForward(layer, input);

    void *const source = static_cast<char *>(layer) + sourceAt;
    const int states = field<int>(layer, statesAt), feedback = field<int>(layer, feedbackAt);
    // A product writes its outputs rounded up to a register's.
    const std::size_t rounded = std::size_t(states + 63) / 64 * 64;
    std::vector<float> gate[gates];
    std::vector<float> state(static_cast<std::size_t>(states)), out(state.size());
    for (std::vector<float> &values : gate)
        values.resize(rounded);
    Index at{&field<StrideMap>(layer, inputMapAt), 0, {0, 0, 0}};
    Index written{&field<StrideMap>(output, mapAt), 0, {0, 0, 0}};
    do {
        const int t = at.t;
        copyStep(source, t, 0, inputs, input, t, 0);
        _ZN9tesseract9NetworkIO17WriteTimeStepPartEiiiPKf(source, t, inputs + feedback, states,
                                                          out.data());
        const std::int8_t *step = field<const std::int8_t *>(source, bytesAt)
            + std::ptrdiff_t(t) * field<int>(source, featuresAt);
        for (int g = 0; g < gates; ++g)
            product(static_cast<const char *>(layer) + gatesAt + std::size_t(g) * gateSize, step,
                    gate[g].data());
        squash<false>(gate[cellInput].data(), states, tanhTable);
        for (const Gate g : {inputGate, forgetGate, outputGate})
            squash<true>(gate[g].data(), states, logisticTable);
        for (std::size_t i = 0; i < state.size(); ++i) {
            float cell = state[i] * gate[forgetGate][i];
            cell = gate[cellInput][i] * gate[inputGate][i] + cell;
            state[i] = cell < -stateClip ? -stateClip : cell > stateClip ? stateClip : cell;
            out[i] = state[i];
        }
        squash<false>(out.data(), states, tanhTable);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] *= gate[outputGate][i];
        const bool rowEnds = at.indices[width] == maxIndexOf(at, width);
        if (type != summary) {
            writeStep(output, t, out.data());
        } else if (rowEnds) {
            writeStep(output, written.t, out.data());
            _ZN9tesseract9StrideMap5Index9IncrementEv(&written);
        }
        // Each row of the line starts from nothing.
        if (rowEnds) {
            std::fill(state.begin(), state.end(), 0.0f);
            std::fill(out.begin(), out.end(), 0.0f);
        }
    } while (_ZN9tesseract9StrideMap5Index9IncrementEv(&at));
}

// A fully connected layer's squashing of its outputs at a step: the first
// layer's tanh, for every pixel of the line, in AVX-512 as above. Layers of
// other kinds are the library's.
extern "C" [[gnu::visibility("default")]] void
_ZN9tesseract14FullyConnected15ForwardTimeStepEiPf(void *layer, int t, float *outputs)
{
    using Step = void(void *, int, float *);
    static Step *const library
        = librarys<Step>("_ZN9tesseract14FullyConnected15ForwardTimeStepEiPf");
    const float *const tanhTable = tableFor(false);
    constexpr int tanhLayer = 19;
    if (!tanhTable || field<int>(layer, typeAt) != tanhLayer) {
        library(layer, t, outputs);
        return;
    }
    squash<false>(outputs, field<int>(layer, outputsAt), tanhTable);
}

// Leptonica keeps each 32-bit word of a row's bytes most significant first.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
static std::uint32_t byteAt(const l_uint32 *row, l_int32 x)
{
    return reinterpret_cast<const l_uint8 *>(row)[x ^ 3];
}

// Sauvola's threshold, which the layout computes for every band, sums the
// picture's values and their squares from its corner to each pixel.
// Leptonica adds each sum to the one beside it and the two above, one after
// another; here, each row's running sum to the row above's, which adds the
// same whole numbers (the squares' sums in double precision stay whole far
// below 2^53), so every sum is the same. Into `data`, `sumWords` to a row,
// of `term` of each value.
template <typename Sum, typename Along, typename Term>
void sumFromTheCorner(PIX *pixs, Sum *data, l_int32 sumWords, Term term)
{
    const l_int32 width = pixGetWidth(pixs), height = pixGetHeight(pixs);
    const l_uint32 *const pixels = pixGetData(pixs);
    const l_int32 pixelWords = pixGetWpl(pixs);
    for (l_int32 y = 0; y < height; ++y) {
        const l_uint32 *const row = pixels + std::ptrdiff_t(y) * pixelWords;
        Sum *const sum = data + std::ptrdiff_t(y) * sumWords;
        const Sum *const above = y > 0 ? sum - sumWords : nullptr;
        Along along = 0;
        for (l_int32 x = 0; x < width; ++x) {
            along += term(Along(byteAt(row, x)));
            sum[x] = (above ? above[x] : Sum(0)) + Sum(along);
        }
    }
}

extern "C" [[gnu::visibility("default")]] DPIX *pixMeanSquareAccum(PIX *pixs)
{
    using Accumulate = DPIX *(PIX *);
    static Accumulate *const library = librarys<Accumulate>("pixMeanSquareAccum");
    if (!pixs || pixGetDepth(pixs) != 8)
        return library(pixs);
    DPIX *const sums = dpixCreate(pixGetWidth(pixs), pixGetHeight(pixs));
    if (sums)
        sumFromTheCorner<l_float64, std::uint64_t>(pixs, dpixGetData(sums), dpixGetWpl(sums),
                                                   [](std::uint64_t v) { return v * v; });
    return sums;
}

// The values themselves, in 32 bits as Leptonica keeps them (where they
// wrap, they wrap alike).
extern "C" [[gnu::visibility("default")]] PIX *pixBlockconvAccum(PIX *pixs)
{
    using Accumulate = PIX *(PIX *);
    static Accumulate *const library = librarys<Accumulate>("pixBlockconvAccum");
    if (!pixs || pixGetDepth(pixs) != 8)
        return library(pixs);
    PIX *const sums = pixCreate(pixGetWidth(pixs), pixGetHeight(pixs), 32);
    if (sums)
        sumFromTheCorner<l_uint32, l_uint32>(pixs, pixGetData(sums), pixGetWpl(sums),
                                             [](l_uint32 v) { return v; });
    return sums;
}

// Sauvola's threshold, which lays out each band: the mean and the mean
// square of the window around each pixel (mirrored at the band's edges),
// and from them a threshold for the pixel. Leptonica computes it tile by
// tile, each tile copied out with its border, in a pass over the tile for
// each measure and a picture for each; here in one pass over the band, 16
// pixels at a time in AVX-512, with the same whole sums and the same single-
// and double-precision arithmetic on them: the same thresholds and the same
// pixels. Windows reach at most 255 pixels across, whose sums of squares
// fit 32 bits.
namespace {

#define BRIMLOW_AVX512 gnu::target("avx512f,avx512bw,avx512dq,avx512vl")

struct Window {
    l_int32 width, height, reach; // the band's size; the window's, each side of its pixel
    float factor;
};

l_int32 mirrored(l_int32 i, l_int32 size)
{
    return i < 0 ? -i - 1 : i >= size ? 2 * size - 1 - i : i;
}

// Adds a row's values and their squares to each column's sums, or takes them.
[[BRIMLOW_AVX512]] void addRow(const std::uint8_t *row, std::size_t width, bool add, l_uint32 *sums,
                               l_uint32 *squares)
{
    for (std::size_t x = 0; x < width; x += 16) {
        const __mmask16 used
            = width - x >= 16 ? __mmask16(0xffff) : __mmask16((1u << (width - x)) - 1);
        const __m512i value
            = _mm512_maskz_cvtepu8_epi32(0xffff, _mm_maskz_loadu_epi8(used, row + x));
        const __m512i square = _mm512_mullo_epi32(value, value);
        const __m512i sum = _mm512_maskz_loadu_epi32(used, sums + x);
        const __m512i squareSum = _mm512_maskz_loadu_epi32(used, squares + x);
        _mm512_mask_storeu_epi32(sums + x, used,
                                 add ? _mm512_add_epi32(sum, value) : _mm512_sub_epi32(sum, value));
        _mm512_mask_storeu_epi32(squares + x, used,
                                 add ? _mm512_add_epi32(squareSum, square)
                                     : _mm512_sub_epi32(squareSum, square));
    }
}

// The thresholds of 8 pixels from their means and deviations, as
// Leptonica's pixSauvolaGetThreshold(): in double precision.
[[BRIMLOW_AVX512]] __m256i thresholdsOf(__m256i mean, __m256 deviation, float factor)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d share = _mm512_sub_pd(
        one,
        _mm512_mul_pd(_mm512_set1_pd(double(factor)),
                      _mm512_sub_pd(one,
                                    _mm512_mul_pd(_mm512_maskz_cvtps_pd(0xff, deviation),
                                                  _mm512_set1_pd(1.0 / 128)))));
    return _mm512_maskz_cvttpd_epi32(0xff,
                                     _mm512_mul_pd(_mm512_maskz_cvtepi32_pd(0xff, mean), share));
}

// Halves of a vector of 16 whole numbers, and a vector of two halves.
// (Masked forms, all lanes used: GCC 12 warns of the others' undefined
// start.)
[[BRIMLOW_AVX512, gnu::always_inline]] inline __m256i half(__m512i whole, int which)
{
    return which == 0 ? _mm512_maskz_extracti64x4_epi64(0xff, whole, 0)
                      : _mm512_maskz_extracti64x4_epi64(0xff, whole, 1);
}

[[BRIMLOW_AVX512, gnu::always_inline]] inline __m512i joined(__m256i low, __m256i high)
{
    return _mm512_maskz_inserti64x4(
        0xff, _mm512_maskz_inserti64x4(0xff, _mm512_setzero_si512(), low, 0), high, 1);
}

// The mean squares of 8 pixels from their windows' sums of squares.
[[BRIMLOW_AVX512, gnu::always_inline]] inline __m256i meanSquaresOf(__m256i squares, __m512d scale)
{
    return _mm512_maskz_cvttpd_epu32(
        0xff,
        _mm512_add_pd(_mm512_mul_pd(scale, _mm512_maskz_cvtepu32_pd(0xff, squares)),
                      _mm512_set1_pd(0.5)));
}

// A row's thresholds, from the sums of its windows' columns from the left
// (`sumsTo[x]` of the columns left of x, mirrored columns first).
[[BRIMLOW_AVX512]] void thresholdRow(const l_uint32 *sumsTo, const l_uint32 *squaresTo,
                                     const Window &window, std::uint8_t *limits)
{
    const l_int32 across = 2 * window.reach + 1;
    // As pixWindowedMean() and pixWindowedMeanSquare() scale the sums.
    const __m512 meanScale = _mm512_set1_ps(float(1.0 / (float(across) * across)));
    const __m512d squareScale = _mm512_set1_pd(1.0 / double(float(across) * across));
    for (l_int32 x = 0; x < window.width; x += 16) {
        const __m512i sum = _mm512_sub_epi32(_mm512_loadu_si512(sumsTo + x + across),
                                             _mm512_loadu_si512(sumsTo + x));
        const __m512i square = _mm512_sub_epi32(_mm512_loadu_si512(squaresTo + x + across),
                                                _mm512_loadu_si512(squaresTo + x));
        const __m512i mean = _mm512_maskz_cvttps_epi32(
            0xffff, _mm512_mul_ps(meanScale, _mm512_maskz_cvtepi32_ps(0xffff, sum)));
        const __m512i meanSquare = joined(meanSquaresOf(half(square, 0), squareScale),
                                          meanSquaresOf(half(square, 1), squareScale));
        const __m512 deviation = _mm512_maskz_sqrt_ps(
            0xffff,
            _mm512_maskz_cvtepi32_ps(0xffff,
                                     _mm512_sub_epi32(meanSquare, _mm512_mullo_epi32(mean, mean))));
        const __m512i limit
            = joined(thresholdsOf(half(mean, 0), _mm512_maskz_extractf32x8_ps(0xff, deviation, 0),
                                  window.factor),
                     thresholdsOf(half(mean, 1), _mm512_maskz_extractf32x8_ps(0xff, deviation, 1),
                                  window.factor));
        // A byte of each, as pixSauvolaGetThreshold() keeps it.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(limits + x),
                         _mm512_maskz_cvtepi32_epi8(0xffff, limit));
    }
}

// Of `count` pixels, up to 16, those darker than their thresholds.
[[BRIMLOW_AVX512, gnu::always_inline]] inline l_uint32
darkerOf16(const std::uint8_t *values, const std::uint8_t *limits, l_int32 count)
{
    const __mmask16 used = count >= 16 ? __mmask16(0xffff) : __mmask16((1u << count) - 1);
    return l_uint32(_mm_mask_cmplt_epu8_mask(used, _mm_maskz_loadu_epi8(used, values),
                                             _mm_maskz_loadu_epi8(used, limits)));
}

// Of 32 pixels, those darker than their thresholds: a word of the binary
// picture, the first pixel its most significant bit.
[[BRIMLOW_AVX512]] l_uint32 darkerOf(const std::uint8_t *values, const std::uint8_t *limits,
                                     l_int32 count)
{
    l_uint32 bits = darkerOf16(values, limits, std::min(count, 16))
        | darkerOf16(values + 16, limits + 16, std::clamp(count - 16, 0, 16)) << 16;
    bits = ((bits >> 1) & 0x55555555u) | ((bits & 0x55555555u) << 1);
    bits = ((bits >> 2) & 0x33333333u) | ((bits & 0x33333333u) << 2);
    bits = ((bits >> 4) & 0x0f0f0f0fu) | ((bits & 0x0f0f0f0fu) << 4);
    return __builtin_bswap32(bits);
}

void sauvola(PIX *pixs, const Window &window, PIX *thresholds, PIX *binary)
{
    const l_int32 w = window.width, h = window.height, r = window.reach;
    const auto width = static_cast<std::size_t>(w);
    // The band's bytes in order, each row padded to whole vectors.
    const std::size_t stride = (width + 63) / 64 * 64;
    std::vector<std::uint8_t> values(stride * std::size_t(h));
    const l_int32 pixelWords = pixGetWpl(pixs);
    for (l_int32 y = 0; y < h; ++y) {
        const l_uint32 *const words = pixGetData(pixs) + std::ptrdiff_t(y) * pixelWords;
        for (l_int32 k = 0; k < (w + 3) / 4; ++k) {
            const l_uint32 inOrder = __builtin_bswap32(words[k]);
            std::memcpy(&values[std::size_t(y) * stride + std::size_t(k) * 4], &inOrder, 4);
        }
    }
    const auto rowAt = [&](l_int32 y) { return &values[std::size_t(mirrored(y, h)) * stride]; };
    std::vector<l_uint32> columnSums(width), columnSquares(width);
    for (l_int32 y = -r; y <= r; ++y)
        addRow(rowAt(y), width, true, columnSums.data(), columnSquares.data());
    const std::size_t padded = width + 2 * std::size_t(r);
    // Read 16 at a time, to beyond the last pixel's window.
    std::vector<l_uint32> sumsTo(padded + 1 + 16), squaresTo(sumsTo.size());
    std::vector<std::uint8_t> limits(stride);
    for (l_int32 y = 0; y < h; ++y) {
        if (y > 0) {
            addRow(rowAt(y - r - 1), width, false, columnSums.data(), columnSquares.data());
            addRow(rowAt(y + r), width, true, columnSums.data(), columnSquares.data());
        }
        for (std::size_t k = 0; k < padded; ++k) {
            const auto column = static_cast<std::size_t>(mirrored(l_int32(k) - r, w));
            sumsTo[k + 1] = sumsTo[k] + columnSums[column];
            squaresTo[k + 1] = squaresTo[k] + columnSquares[column];
        }
        thresholdRow(sumsTo.data(), squaresTo.data(), window, limits.data());
        if (thresholds) {
            l_uint32 *const out
                = pixGetData(thresholds) + std::ptrdiff_t(y) * pixGetWpl(thresholds);
            for (l_int32 k = 0; k < (w + 3) / 4; ++k) {
                l_uint32 inOrder;
                std::memcpy(&inOrder, &limits[std::size_t(k) * 4], 4);
                out[k] = __builtin_bswap32(inOrder);
            }
        }
        if (binary) {
            l_uint32 *const out = pixGetData(binary) + std::ptrdiff_t(y) * pixGetWpl(binary);
            const std::uint8_t *const row = rowAt(y);
            for (l_int32 x = 0; x < w; x += 32)
                out[x / 32] = darkerOf(row + x, limits.data() + x, w - x);
        }
    }
}

#undef BRIMLOW_AVX512

} // namespace

extern "C" [[gnu::visibility("default")]] l_ok pixSauvolaBinarizeTiled(PIX *pixs, l_int32 whsize,
                                                                       l_float32 factor, l_int32 nx,
                                                                       l_int32 ny, PIX **ppixth,
                                                                       PIX **ppixd)
{
    using Binarize = l_ok(PIX *, l_int32, l_float32, l_int32, l_int32, PIX **, PIX **);
    static Binarize *const library = librarys<Binarize>("pixSauvolaBinarizeTiled");
    static const bool vectors = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"))
        && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq")
        && __builtin_cpu_supports("avx512vl");
    const l_int32 w = pixs ? pixGetWidth(pixs) : 0, h = pixs ? pixGetHeight(pixs) : 0;
    // Where the library would refuse, its refusal.
    if (!vectors || (!ppixth && !ppixd) || !pixs || pixGetDepth(pixs) != 8 || pixGetColormap(pixs)
        || whsize < 2 || whsize > 127 || w < 2 * whsize + 3 || h < 2 * whsize + 3 || !(factor >= 0))
        return library(pixs, whsize, factor, nx, ny, ppixth, ppixd);
    if (ppixth)
        *ppixth = nullptr;
    if (ppixd)
        *ppixd = nullptr;
    PIX *thresholds = ppixth ? pixCreate(w, h, 8) : nullptr;
    PIX *binary = ppixd ? pixCreate(w, h, 1) : nullptr;
    if ((ppixth && !thresholds) || (ppixd && !binary)) {
        pixDestroy(&thresholds);
        pixDestroy(&binary);
        return 1;
    }
    // Only where the picture stays one tile does the library give the
    // binary picture the grey one's resolution.
    if (w / nx < whsize + 2)
        nx = w / (whsize + 2);
    if (h / ny < whsize + 2)
        ny = h / (whsize + 2);
    if (binary && nx <= 1 && ny <= 1)
        pixCopyResolution(binary, pixs);
    sauvola(pixs, {w, h, whsize, factor}, thresholds, binary);
    if (ppixth)
        *ppixth = thresholds;
    if (ppixd)
        *ppixd = binary;
    return 0;
}

// The layout's search for ruled lines erodes and dilates each band's binary
// picture by lines of pixels (bricks one pixel high or wide): Leptonica
// combines a shifted copy of the whole picture for each pixel of the line.
// Here the copies double, each combining two of the last: the same
// pixels, in a handful of passes for any length. As Leptonica's, the pixels
// beyond the picture count as off, and an erosion's last bits of each row
// (beyond its width) come out set, a dilation's clear.
namespace {

using Words = std::vector<l_uint32>;
using Morph = PIX *(PIX *, PIX *, SEL *);

// The 32 pixels from `at` on, `at` counted in pixels from `row`'s first
// word (and reaching into the words either side of it).
l_uint32 wordAt(const l_uint32 *row, std::ptrdiff_t at)
{
    const std::ptrdiff_t word = at >= 0 ? at / 32 : -((-at + 31) / 32);
    const int part = int(at - word * 32);
    return part == 0 ? row[word] : (row[word] << part) | (row[word + 1] >> (32 - part));
}

// Each pixel combined with the next `length - 1` along its row (`across`) or
// down its column, then moved `back` places on: an erosion's AND or a
// dilation's OR, over a line of `length` starting `back` before the pixel.
// The picture is worked on with a margin of off pixels around it wider than
// the line, so that no line that reaches into it loses a pixel, and none
// reaches beyond it: rows may read on into the next one's margin.
template <typename Combine>
void combined(PIX *pixs, PIX *pixd, bool across, l_int32 length, l_int32 back, Combine combine)
{
    const l_int32 h = pixGetHeight(pixs), wpl = pixGetWpl(pixs);
    const l_int32 marginWords = across ? (length + 31) / 32 + 1 : 0;
    const l_int32 marginRows = across ? 0 : length;
    const std::ptrdiff_t rowWords = wpl + 2 * marginWords;
    const l_int32 rows = h + 2 * marginRows;
    const std::size_t size = std::size_t(rowWords) * std::size_t(rows);
    const auto rowAt = [&](Words &words, l_int32 y) {
        return words.data() + std::ptrdiff_t(y + marginRows) * rowWords + marginWords;
    };
    // The picture's pixels, none beyond its width; the last row too may read
    // on as far as the margin reaches.
    Words have(size + std::size_t(marginWords) + 1, 0);
    const l_int32 w = pixGetWidth(pixs);
    const l_uint32 lastMask = w % 32 ? ~0u << (32 - w % 32) : ~0u;
    for (l_int32 y = 0; y < h; ++y) {
        const l_uint32 *const row = pixGetData(pixs) + std::ptrdiff_t(y) * wpl;
        l_uint32 *const into = rowAt(have, y);
        std::copy(row, row + wpl, into);
        into[wpl - 1] &= lastMask;
    }
    // `to` combined with `from` `by` places on (`by` >= 0), in place: each
    // word reads only words that come after it, not yet combined.
    const auto combineOn = [&](Words &to, const Words &from, l_int32 by) {
        if (across) {
            for (std::size_t k = 0; k < size; ++k)
                to[k] = combine(to[k], wordAt(from.data() + k, by));
        } else {
            const std::size_t along = std::size_t(by) * std::size_t(rowWords);
            for (std::size_t k = 0; k + along < size; ++k)
                to[k] = combine(to[k], from[k + along]);
            for (std::size_t k = size - std::min(size, along); k < size; ++k)
                to[k] = combine(to[k], 0u);
        }
    };
    // `have` of lines `span` long; `result` of lines `reached` long so far.
    Words result;
    l_int32 reached = 0;
    for (l_int32 span = 1, left = length; left > 0; span *= 2, left /= 2) {
        if (left % 2) {
            if (reached == 0)
                result = have;
            else
                combineOn(result, have, reached);
            reached += span;
        }
        if (left > 1)
            combineOn(have, have, span);
    }
    for (l_int32 y = 0; y < h; ++y) {
        l_uint32 *const out = pixGetData(pixd) + std::ptrdiff_t(y) * wpl;
        if (across) {
            const l_uint32 *const row = rowAt(result, y);
            for (l_int32 i = 0; i < wpl; ++i)
                out[i] = wordAt(row, std::ptrdiff_t(i) * 32 - back);
        } else {
            const l_uint32 *const row = rowAt(result, y - back);
            std::copy(row, row + wpl, out);
        }
    }
}

// Whether the structuring element is a line of hits through its origin, and
// how long, along rows or down columns.
bool lineOf(const SEL *sel, bool &across, l_int32 &length, l_int32 &origin)
{
    if (!sel || (sel->sy != 1 && sel->sx != 1))
        return false;
    across = sel->sy == 1;
    length = across ? sel->sx : sel->sy;
    origin = across ? sel->cx : sel->cy;
    if ((across ? sel->cy : sel->cx) != 0 || origin < 0 || origin >= length)
        return false;
    for (l_int32 i = 0; i < length; ++i)
        if ((across ? sel->data[0][i] : sel->data[i][0]) != SEL_HIT)
            return false;
    return true;
}

// As Leptonica's processMorphArgs1(), where the destination is new or
// another picture of the same size; null where the library should serve.
PIX *destinationFor(PIX *pixd, PIX *pixs)
{
    if (!pixs || pixGetDepth(pixs) != 1 || pixd == pixs)
        return nullptr;
    if (!pixd)
        return pixCreateTemplate(pixs);
    return pixSizesEqual(pixd, pixs) ? pixd : nullptr;
}

void setPadBits(PIX *pix, bool on)
{
    const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const l_uint32 pad = w % 32 ? ~0u >> (w % 32) : 0u;
    l_uint32 *const data = pixGetData(pix);
    for (l_int32 y = 0; y < h; ++y) {
        l_uint32 &last = data[std::size_t(y) * wpl + std::size_t(wpl - 1)];
        last = on ? last | pad : last & ~pad;
    }
}

// By a line, where the structuring element is one: an erosion (AND, each
// row's bits beyond its width set) or a dilation (OR, those clear).
// Anything else is the library's.
PIX *byLine(Morph *library, PIX *pixd, PIX *pixs, SEL *sel, bool erosion)
{
    bool across = false;
    l_int32 length = 0, origin = 0;
    PIX *const out = lineOf(sel, across, length, origin) ? destinationFor(pixd, pixs) : nullptr;
    if (!out)
        return library(pixd, pixs, sel);
    if (erosion)
        combined(pixs, out, across, length, origin, [](l_uint32 a, l_uint32 b) { return a & b; });
    else
        combined(pixs, out, across, length, length - 1 - origin,
                 [](l_uint32 a, l_uint32 b) { return a | b; });
    setPadBits(out, erosion);
    return out;
}

} // namespace

extern "C" [[gnu::visibility("default")]] PIX *pixErode(PIX *pixd, PIX *pixs, SEL *sel)
{
    static Morph *const library = librarys<Morph>("pixErode");
    return byLine(library, pixd, pixs, sel, true);
}

extern "C" [[gnu::visibility("default")]] PIX *pixDilate(PIX *pixd, PIX *pixs, SEL *sel)
{
    static Morph *const library = librarys<Morph>("pixDilate");
    return byLine(library, pixd, pixs, sel, false);
}
