#include "png.h"

#include "work/worker.h"

#include <QIODevice>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>

namespace picturefile {
namespace {

constexpr int window = 32 * 1024; // what deflate looks back over

// PNG's five filters of one row of `bytes` bytes, `stride` bytes a pixel,
// against the row above (zeros for the first), as predictors of a byte from
// the one to its left, the one above and the one above that.
template <typename Use> auto withFilter(int type, Use use)
{
    switch (type) {
    case 0:
        return use([](int, int, int) { return 0; });
    case 1:
        return use([](int a, int, int) { return a; });
    case 2:
        return use([](int, int b, int) { return b; });
    case 3:
        return use([](int a, int b, int) { return (a + b) / 2; });
    default:
        return use([](int a, int b, int c) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        });
    }
}

// Each loop below is one without a branch, which the compiler turns into
// vector instructions: the first pixel, which has none to its left, apart.
template <typename Predict>
void filterRow(const uchar *row, const uchar *above, qsizetype bytes, int stride, uchar *out,
               Predict predict)
{
    const qsizetype first = std::min<qsizetype>(stride, bytes);
    for (qsizetype i = 0; i < first; ++i)
        out[i] = uchar(row[i] - predict(0, above[i], 0));
    for (qsizetype i = first; i < bytes; ++i)
        out[i] = uchar(row[i] - predict(row[i - stride], above[i], above[i - stride]));
}

// What libpng sums to choose a row's filter: its filtered bytes, each
// taken as signed, by size; or `enough` once the sum reaches it (a filter no
// better than the best so far), looked at every few hundred bytes. A loop
// apart from filterRow's: one that wrote the row out as well would not be
// turned into vector instructions.
template <typename Predict>
quint64 costOf(const uchar *row, const uchar *above, qsizetype bytes, int stride, Predict predict,
               quint64 enough)
{
    const auto size = [](uchar filtered) { return filtered < 128 ? filtered : 256u - filtered; };
    quint64 sum = 0;
    const qsizetype first = std::min<qsizetype>(stride, bytes);
    for (qsizetype i = 0; i < first; ++i)
        sum += size(uchar(row[i] - predict(0, above[i], 0)));
    constexpr qsizetype chunk = 512;
    for (qsizetype from = first; from < bytes && sum < enough; from += chunk) {
        const qsizetype to = std::min(bytes, from + chunk);
        for (qsizetype i = from; i < to; ++i)
            sum += size(uchar(row[i] - predict(row[i - stride], above[i], above[i - stride])));
    }
    return std::min(sum, enough);
}

#define BRIMLOW_AVX512 gnu::target("avx512f,avx512bw")

// The sizes of 64 filtered bytes added to a sum, as costOf() sizes them.
[[BRIMLOW_AVX512, gnu::always_inline]] inline __m512i withSizes(__m512i sum, __m512i filtered)
{
    return _mm512_add_epi64(sum,
                            _mm512_sad_epu8(_mm512_abs_epi8(filtered), _mm512_setzero_si512()));
}

// Paeth's predictor of 32 bytes, in 16 bits. (Masked forms, all lanes used:
// GCC 12 warns of the others' undefined start.)
[[BRIMLOW_AVX512, gnu::always_inline]] inline __m256i paethOf(__m256i left, __m256i up,
                                                              __m256i upLeft)
{
    const __m512i a = _mm512_maskz_cvtepu8_epi16(~0u, left),
                  b = _mm512_maskz_cvtepu8_epi16(~0u, up),
                  c = _mm512_maskz_cvtepu8_epi16(~0u, upLeft);
    const __m512i pa = _mm512_maskz_abs_epi16(~0u, _mm512_sub_epi16(b, c));
    const __m512i pb = _mm512_maskz_abs_epi16(~0u, _mm512_sub_epi16(a, c));
    const __m512i pc = _mm512_maskz_abs_epi16(
        ~0u, _mm512_add_epi16(_mm512_sub_epi16(b, c), _mm512_sub_epi16(a, c)));
    const __mmask32 takeA = _mm512_cmple_epi16_mask(pa, pb) & _mm512_cmple_epi16_mask(pa, pc);
    const __mmask32 takeB = _mm512_cmple_epi16_mask(pb, pc);
    return _mm512_maskz_cvtepi16_epi8(
        ~0u, _mm512_mask_blend_epi16(takeA, _mm512_mask_blend_epi16(takeB, c, b), a));
}

[[BRIMLOW_AVX512, gnu::always_inline]] inline __m256i halfOf(__m512i bytes, int which)
{
    return which == 0 ? _mm512_maskz_extracti64x4_epi64(0xff, bytes, 0)
                      : _mm512_maskz_extracti64x4_epi64(0xff, bytes, 1);
}

// Each filter's sum as costOf() makes it, all five in one pass over the row,
// 64 bytes at a time in AVX-512 (BW), where the processor has it.
[[BRIMLOW_AVX512]] void sumsOf(const uchar *row, const uchar *above, qsizetype bytes, int stride,
                               quint64 *sums)
{
    const __m512i one = _mm512_set1_epi8(1);
    __m512i total[5];
    for (__m512i &sum : total)
        sum = _mm512_setzero_si512();
    for (qsizetype i = 0; i < bytes; i += 64) {
        const __mmask64 used = bytes - i >= 64 ? ~0ull : (1ull << (bytes - i)) - 1;
        // The first pixel has none to its left: zeros, as PNG has them.
        const __mmask64 left = i >= stride ? used : used & ~((1ull << (stride - i)) - 1);
        const __m512i x = _mm512_maskz_loadu_epi8(used, row + i);
        const __m512i b = _mm512_maskz_loadu_epi8(used, above + i);
        const __m512i a = _mm512_maskz_loadu_epi8(left, row + i - stride);
        const __m512i c = _mm512_maskz_loadu_epi8(left, above + i - stride);
        total[0] = withSizes(total[0], x);
        total[1] = withSizes(total[1], _mm512_sub_epi8(x, a));
        total[2] = withSizes(total[2], _mm512_sub_epi8(x, b));
        const __m512i mean
            = _mm512_sub_epi8(_mm512_avg_epu8(a, b), _mm512_and_si512(_mm512_xor_si512(a, b), one));
        total[3] = withSizes(total[3], _mm512_sub_epi8(x, mean));
        const __m512i predicted = _mm512_maskz_inserti64x4(
            0xff,
            _mm512_maskz_inserti64x4(0xff, _mm512_setzero_si512(),
                                     paethOf(halfOf(a, 0), halfOf(b, 0), halfOf(c, 0)), 0),
            paethOf(halfOf(a, 1), halfOf(b, 1), halfOf(c, 1)), 1);
        total[4] = withSizes(total[4], _mm512_sub_epi8(x, predicted));
    }
    for (int type = 0; type < 5; ++type) {
        alignas(64) quint64 lanes[8];
        _mm512_store_si512(lanes, total[type]);
        sums[type] = std::accumulate(std::begin(lanes), std::end(lanes), quint64(0));
    }
}

#undef BRIMLOW_AVX512

// The filtered row, its filter chosen as libpng chooses it: the first whose
// sum is the smallest, all five summed at once where the processor has
// AVX-512. Elsewhere none after a sum of 0 can be chosen (a row like the one
// above it, as most of a screenshot's are), and none is summed further once
// it is no better. Only the chosen filter writes the row out.
void filterBest(const uchar *row, const uchar *above, qsizetype bytes, int stride, uchar *out)
{
    static const bool vectors = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw"));
    int chosen = 0;
    if (vectors) {
        quint64 sums[5];
        sumsOf(row, above, bytes, stride, sums);
        chosen = int(std::min_element(std::begin(sums), std::end(sums)) - std::begin(sums));
    } else {
        quint64 best = ~quint64(0);
        for (int type = 0; type < 5 && best > 0; ++type) {
            const quint64 sum = withFilter(type, [&](auto predict) {
                return costOf(row, above, bytes, stride, predict, best);
            });
            if (sum < best) {
                best = sum;
                chosen = type;
            }
        }
    }
    out[0] = uchar(chosen);
    withFilter(chosen,
               [&](auto predict) { filterRow(row, above, bytes, stride, out + 1, predict); });
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    uchar length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(reinterpret_cast<const char *>(length), 4);
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(png.constData() + start),
                            uInt(png.size() - start));
    uchar sum[4];
    qToBigEndian(quint32(crc), sum);
    png.append(reinterpret_cast<const char *>(sum), 4);
}

// The file's bytes of rows `from` to `to` of the picture (8 bits a sample,
// RGB or RGBA) and of the row above the first, which filtering looks at.
// They are converted where they lie, unless their colours are in a table,
// which only the picture holds: no copy of the whole picture is made.
QImage rowsOf(const QImage &image, int from, int to, QImage::Format format)
{
    const int first = std::max(0, from - 1);
    return (image.colorCount() > 0 ? image.copy(0, first, image.width(), to - first)
                                   : QImage(image.constScanLine(first), image.width(), to - first,
                                            image.bytesPerLine(), image.format()))
        .convertToFormat(format);
}

// Rows `from` to `to` filtered into `out`, each a byte for its filter and
// its own; `pixels` holds them, from the row above the first.
void filterRows(const QImage &pixels, int from, int to, const QByteArray &zeros, int stride,
                uchar *out)
{
    const qsizetype rowBytes = zeros.size();
    const int pixelsFrom = std::max(0, from - 1);
    const auto row = [&](int y) {
        return y < 0 ? reinterpret_cast<const uchar *>(zeros.constData())
                     : pixels.constScanLine(y - pixelsFrom);
    };
    for (int y = from; y < to; ++y)
        filterBest(row(y), row(y - 1), rowBytes, stride,
                   out + qsizetype(y - from) * (rowBytes + 1));
}

// A photo's rows filter to few zeros, and deflate looks long for matches it
// seldom finds: level 3 makes a photo's strip 2 to 8 % larger in a third of
// the time (1.6 to 2 s less for 12 MP). Text and flat colour filter mostly
// to zeros, and keep the level.
int levelFor(const uchar *filtered, qsizetype size, int level)
{
    const qsizetype zeroBytes = std::count(filtered, filtered + size, uchar(0));
    return zeroBytes * 2 < size ? std::min(level, 3) : level;
}

QByteArray pngOf(const QImage &image, bool alpha, const QList<QByteArray> &deflated)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(image.width()), header.data());
    qToBigEndian(quint32(image.height()), header.data() + 4);
    header[8] = 8; // bits a sample
    header[9] = alpha ? 6 : 2; // RGBA or RGB
    appendChunk(png, "IHDR", header);
    for (const QByteArray &data : deflated)
        appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

// The filtered rows of a picture up to this size (a 21 MP photo's) are
// deflated whole on one thread; a larger picture's in strips.
constexpr qsizetype largestWhole = qsizetype(64) << 20;

// The whole picture filtered and deflated on the caller's thread, by
// libdeflate, a piece of rows converted at a time: for pictures covered as
// many at once as there are cores. In half the time zlib's deflate takes,
// and 1 to 5 % smaller. Empty once cancelled or where memory is short.
QByteArray encodeWhole(const QImage &image, int level, WorkState &work, bool alpha,
                       QImage::Format format, int stride, const QByteArray &zeros, int rowsPerPiece)
{
    const qsizetype rowBytes = zeros.size();
    QByteArray filtered(qsizetype(image.height()) * (rowBytes + 1), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(filtered.data());
    for (int top = 0; top < image.height(); top += rowsPerPiece) {
        const int bottom = std::min(image.height(), top + rowsPerPiece);
        const QImage pixels = rowsOf(image, top, bottom, format);
        if (work.cancelled || pixels.isNull())
            return {};
        filterRows(pixels, top, bottom, zeros, stride, out + qsizetype(top) * (rowBytes + 1));
    }
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor(
        libdeflate_alloc_compressor(levelFor(out, filtered.size(), level)),
        libdeflate_free_compressor);
    if (!compressor)
        return {};
    const std::size_t size = std::size_t(filtered.size());
    QByteArray deflated(qsizetype(libdeflate_zlib_compress_bound(compressor.get(), size)),
                        Qt::Uninitialized);
    deflated.resize(qsizetype(libdeflate_zlib_compress(compressor.get(), out, size, deflated.data(),
                                                       std::size_t(deflated.size()))));
    if (deflated.isEmpty() || work.cancelled)
        return {};
    return pngOf(image, alpha, {deflated});
}

struct Strip {
    int top = 0, rows = 0;
    QByteArray deflated = {};
    uLong adler = 1;
    qsizetype filteredSize = 0;
};

} // namespace

QByteArray encodePng(const QImage &image, int level, WorkState *work)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const int stride = alpha ? 4 : 3;
    const qsizetype rowBytes = qsizetype(image.width()) * stride;
    const QByteArray zeros(rowBytes, '\0');
    const int rowsPerStrip = int(std::clamp<qsizetype>((1 << 20) / (rowBytes + 1), 1, 1 << 20));
    if (work && work->oneThread && qsizetype(image.height()) * (rowBytes + 1) <= largestWhole)
        return encodeWhole(image, level, *work, alpha, format, stride, zeros, rowsPerStrip);

    // Strips of about a megabyte, deflated each on a thread of its own with
    // the end of the strip before as its dictionary, as pigz does: the
    // stream is the one a single deflate would make, nearly byte for byte
    // as small.
    QList<Strip> strips;
    for (int top = 0; top < image.height(); top += rowsPerStrip)
        strips.append({top, std::min(rowsPerStrip, image.height() - top)});
    std::atomic_int done = 0;
    std::atomic_bool failed = false;
    QtConcurrent::blockingMap(strips, [&](Strip &strip) {
        if (work && work->cancelled)
            return;
        const int dictionaryRows
            = std::min<int>(strip.top, int((window + rowBytes) / (rowBytes + 1)));
        const int first = strip.top - dictionaryRows;
        // Each strip turns its own rows into the file's bytes, and a cancel
        // is seen within a strip.
        const QImage pixels = rowsOf(image, first, strip.top + strip.rows, format);
        if (pixels.isNull()) {
            failed = true;
            return;
        }
        QByteArray filtered(qsizetype(dictionaryRows + strip.rows) * (rowBytes + 1),
                            Qt::Uninitialized);
        filterRows(pixels, first, strip.top + strip.rows, zeros, stride,
                   reinterpret_cast<uchar *>(filtered.data()));
        const auto *own = reinterpret_cast<const Bytef *>(filtered.constData())
            + qsizetype(dictionaryRows) * (rowBytes + 1);
        strip.filteredSize = qsizetype(strip.rows) * (rowBytes + 1);
        strip.adler = adler32(1, own, uInt(strip.filteredSize));

        z_stream stream{};
        if (deflateInit2(&stream, levelFor(own, strip.filteredSize, level), Z_DEFLATED, -15, 8,
                         Z_DEFAULT_STRATEGY)
            != Z_OK) {
            failed = true;
            return;
        }
        const qsizetype dictionary = std::min<qsizetype>(
            window, own - reinterpret_cast<const Bytef *>(filtered.constData()));
        if (dictionary > 0)
            deflateSetDictionary(&stream, own - dictionary, uInt(dictionary));
        strip.deflated.resize(qsizetype(deflateBound(&stream, uLong(strip.filteredSize))) + 16);
        stream.next_in = const_cast<Bytef *>(own);
        stream.avail_in = uInt(strip.filteredSize);
        stream.next_out = reinterpret_cast<Bytef *>(strip.deflated.data());
        stream.avail_out = uInt(strip.deflated.size());
        const bool last = strip.top + strip.rows == image.height();
        // A full flush ends each strip on a byte, so the strips join.
        const int ended = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (ended != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0)
            failed = true;
        strip.deflated.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
        if (work)
            work->permille = int(1000 * qint64(++done) / strips.size());
    });
    if (failed || (work && work->cancelled))
        return {};

    QList<QByteArray> deflated;
    uLong adler = 1;
    for (qsizetype i = 0; i < strips.size(); ++i) {
        deflated.append(strips[i].deflated);
        if (i == 0)
            deflated.back().prepend("\x78\x01", 2); // zlib's header: deflate, a 32 KiB window
        adler = adler32_combine(adler, strips[i].adler, z_off_t(strips[i].filteredSize));
        if (i == strips.size() - 1) {
            uchar sum[4];
            qToBigEndian(quint32(adler), sum);
            deflated.back().append(reinterpret_cast<const char *>(sum), 4);
        }
    }
    return pngOf(image, alpha, deflated);
}

namespace {

// Whether each row that starts from `from` to `to` in `rows`, a buffer of
// whole rows of `rowBytes`, starts with one of PNG's filters.
bool filtersKnown(const QByteArray &rows, qsizetype rowBytes, qsizetype from, qsizetype to)
{
    for (qsizetype at = (from + rowBytes - 1) / rowBytes * rowBytes; at < to; at += rowBytes)
        if (uchar(rows[at]) > 4)
            return false;
    return true;
}

// Whether the zlib stream inflates to exactly `allRows` bytes, rows of
// `rowBytes` each with one of PNG's filters, with its Adler-32 right.
bool rowsInflateAtOnce(const QByteArray &deflated, qsizetype rowBytes, qint64 allRows)
{
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)>
        decompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!decompressor)
        return false;
    QByteArray rows(qsizetype(allRows), Qt::Uninitialized);
    std::size_t read = 0, inflated = 0;
    if (libdeflate_zlib_decompress_ex(decompressor.get(), deflated.constData(),
                                      std::size_t(deflated.size()), rows.data(),
                                      std::size_t(rows.size()), &read, &inflated)
            != LIBDEFLATE_SUCCESS
        || qint64(inflated) != allRows)
        return false;
    return filtersKnown(rows, rowBytes, 0, rows.size());
}

} // namespace

std::optional<bool> isWholePng(QIODevice &file, QSize size)
{
    const auto read = [&file](qint64 count) {
        const QByteArray bytes = file.read(count);
        return bytes.size() == count ? bytes : QByteArray();
    };
    const QByteArray start = read(8 + 8 + 13 + 4);
    if (!start.startsWith("\x89PNG\r\n\x1a\n") || start.mid(8, 8) != QByteArray("\0\0\0\rIHDR", 8))
        return std::nullopt;
    const auto *header = reinterpret_cast<const uchar *>(start.constData()) + 16;
    const int colour = header[9];
    if (header[8] != 8 || (colour != 2 && colour != 6) || header[10] != 0 || header[11] != 0
        || header[12] != 0)
        return std::nullopt;
    if (crc32(0, header - 4, 4 + 13) != qFromBigEndian<quint32>(header + 13)
        || qFromBigEndian<quint32>(header) != quint32(size.width())
        || qFromBigEndian<quint32>(header + 4) != quint32(size.height()) || size.isEmpty())
        return false;

    const qsizetype rowBytes = qsizetype(size.width()) * (colour == 6 ? 4 : 3) + 1;
    const qint64 allRows = qint64(rowBytes) * size.height();
    // A picture's rows up to the size encodeWhole takes inflate at once, by
    // libdeflate in a third of zlib's time, from the data gathered whole.
    // A larger picture's inflate into a buffer of whole rows, about a
    // megabyte, each checked for its filter as it comes.
    const bool atOnce = allRows <= largestWhole;
    QByteArray gathered;
    QByteArray rows(
        atOnce ? 0 : rowBytes * std::clamp<qsizetype>((1 << 20) / rowBytes, 1, size.height()),
        Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    bool whole = false, ended = false, known = true;
    for (;;) {
        const QByteArray chunk = read(8);
        if (chunk.isEmpty())
            break;
        // A critical chunk of a kind not written here, such as a palette, is
        // one for decoding to judge.
        const QByteArray type = chunk.mid(4);
        if ((type.at(0) & 0x20) == 0 && type != "IDAT" && type != "IEND") {
            known = false;
            break;
        }
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type.constData()), 4);
        bool failed = false;
        for (qint64 left = qFromBigEndian<quint32>(chunk.constData()); left > 0 && !failed;) {
            const QByteArray piece = read(std::min<qint64>(left, 1 << 20));
            left -= piece.size();
            failed = piece.isEmpty();
            crc = crc32(crc, reinterpret_cast<const Bytef *>(piece.constData()),
                        uInt(piece.size()));
            if (atOnce && type == "IDAT")
                gathered.append(piece);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
            stream.avail_in = type == "IDAT" && !ended && !atOnce ? uInt(piece.size()) : 0;
            while (stream.avail_in > 0 && !ended && !failed) {
                const qsizetype from = qsizetype(stream.total_out % uLong(rows.size()));
                stream.next_out = reinterpret_cast<Bytef *>(rows.data()) + from;
                stream.avail_out = uInt(rows.size() - from);
                const int inflated = inflate(&stream, Z_NO_FLUSH);
                ended = inflated == Z_STREAM_END;
                failed = (inflated != Z_OK && !ended) || qint64(stream.total_out) > allRows
                    || !filtersKnown(rows, rowBytes, from,
                                     rows.size() - qsizetype(stream.avail_out));
            }
        }
        const QByteArray sum = failed ? QByteArray() : read(4);
        if (sum.isEmpty() || qFromBigEndian<quint32>(sum.constData()) != quint32(crc))
            break;
        if (type == "IEND") {
            whole = atOnce ? rowsInflateAtOnce(gathered, rowBytes, allRows)
                           : ended && qint64(stream.total_out) == allRows;
            break;
        }
    }
    inflateEnd(&stream);
    return known ? std::optional<bool>(whole) : std::nullopt;
}

} // namespace picturefile
