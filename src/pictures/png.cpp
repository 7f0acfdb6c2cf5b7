#include "png.h"

#include "work/worker.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace picturefile {
namespace {

constexpr int window = 32 * 1024; // what deflate looks back over

// PNG's five filters of one row of `bytes` bytes, `stride` bytes a pixel,
// against the row above (zeros for the first), each a loop of its own
// without a branch, which the compiler turns into vector instructions: the
// first pixel, which has none to its left, apart.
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

void filterRow(int type, const uchar *row, const uchar *above, qsizetype bytes, int stride,
               uchar *out)
{
    switch (type) {
    case 0:
        std::copy(row, row + bytes, out);
        break;
    case 1:
        filterRow(row, above, bytes, stride, out, [](int a, int, int) { return a; });
        break;
    case 2:
        filterRow(row, above, bytes, stride, out, [](int, int b, int) { return b; });
        break;
    case 3:
        filterRow(row, above, bytes, stride, out, [](int a, int b, int) { return (a + b) / 2; });
        break;
    default:
        filterRow(row, above, bytes, stride, out, [](int a, int b, int c) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        });
        break;
    }
}

// The filtered row, its filter chosen as libpng chooses it: the one whose
// bytes, taken as signed, sum the smallest.
void filterBest(const uchar *row, const uchar *above, qsizetype bytes, int stride, uchar *out,
                QByteArray &trial)
{
    trial.resize(bytes);
    auto *candidate = reinterpret_cast<uchar *>(trial.data());
    quint64 best = ~quint64(0);
    for (int type = 0; type < 5; ++type) {
        filterRow(type, row, above, bytes, stride, candidate);
        quint64 sum = 0;
        for (qsizetype i = 0; i < bytes; ++i)
            sum += candidate[i] < 128 ? candidate[i] : 256 - candidate[i];
        if (sum < best) {
            best = sum;
            out[0] = uchar(type);
            std::copy(candidate, candidate + bytes, out + 1);
        }
    }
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

    // Strips of about a megabyte, deflated each on a thread of its own with
    // the end of the strip before as its dictionary, as pigz does: the
    // stream is the one a single deflate would make, nearly byte for byte
    // as small.
    const int rowsPerStrip = int(std::clamp<qsizetype>((1 << 20) / (rowBytes + 1), 1, 1 << 20));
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
        // Each strip turns its own rows (and the one above, which filtering
        // looks at) into the file's bytes: no copy of the whole picture is
        // made, and a cancel is seen within a strip.
        const int from = std::max(0, first - 1);
        const QImage pixels = image.copy(0, from, image.width(), strip.top + strip.rows - from)
                                  .convertToFormat(format);
        if (pixels.isNull()) {
            failed = true;
            return;
        }
        const auto row = [&](int y) {
            return y < 0 ? reinterpret_cast<const uchar *>(zeros.constData())
                         : pixels.constScanLine(y - from);
        };
        QByteArray filtered(qsizetype(dictionaryRows + strip.rows) * (rowBytes + 1), '\0');
        QByteArray trial;
        for (int y = first; y < strip.top + strip.rows; ++y)
            filterBest(row(y), row(y - 1), rowBytes, stride,
                       reinterpret_cast<uchar *>(filtered.data()) + (y - first) * (rowBytes + 1),
                       trial);
        const auto *own = reinterpret_cast<const Bytef *>(filtered.constData())
            + qsizetype(dictionaryRows) * (rowBytes + 1);
        strip.filteredSize = qsizetype(strip.rows) * (rowBytes + 1);
        strip.adler = adler32(1, own, uInt(strip.filteredSize));

        // A photo's rows filter to few zeros, and deflate looks long for
        // matches it seldom finds: level 3 makes a photo's strip 2 to 8 %
        // larger in a third of the time (1.6 to 2 s less for 12 MP).
        // Text and flat colour filter mostly to zeros, and keep the level.
        const qsizetype zeroBytes = std::count(own, own + strip.filteredSize, Bytef(0));
        const int stripLevel = zeroBytes * 2 < strip.filteredSize ? std::min(level, 3) : level;
        z_stream stream{};
        if (deflateInit2(&stream, stripLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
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

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(image.width()), header.data());
    qToBigEndian(quint32(image.height()), header.data() + 4);
    header[8] = 8; // bits a sample
    header[9] = alpha ? 6 : 2; // RGBA or RGB
    appendChunk(png, "IHDR", header);
    uLong adler = 1;
    for (qsizetype i = 0; i < strips.size(); ++i) {
        QByteArray data = strips[i].deflated;
        if (i == 0)
            data.prepend("\x78\x01", 2); // zlib's header: deflate, a 32 KiB window
        adler = adler32_combine(adler, strips[i].adler, z_off_t(strips[i].filteredSize));
        if (i == strips.size() - 1) {
            uchar sum[4];
            qToBigEndian(quint32(adler), sum);
            data.append(reinterpret_cast<const char *>(sum), 4);
        }
        appendChunk(png, "IDAT", data);
    }
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace picturefile
