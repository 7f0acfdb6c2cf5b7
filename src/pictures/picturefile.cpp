#include "picturefile.h"

#include "heifreader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTransform>

#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace picturefile {
namespace {

using Transformations = QImageIOHandler::Transformations;

// Where the pixels of `shown` (upright) lie in the picture as the file
// stores it, `stored` large, before its orientation is applied. Qt mirrors
// and flips first, then turns a quarter clockwise; undo that in reverse.
QRect storedRect(QRect shown, QSize stored, Transformations transformation)
{
    const qreal w = stored.width();
    const qreal h = stored.height();
    QTransform toUpright;
    if (transformation & QImageIOHandler::TransformationMirror)
        toUpright *= QTransform(-1, 0, 0, 1, w, 0);
    if (transformation & QImageIOHandler::TransformationFlip)
        toUpright *= QTransform(1, 0, 0, -1, 0, h);
    if (transformation & QImageIOHandler::TransformationRotate90)
        toUpright *= QTransform(0, 1, -1, 0, h, 0); // (x, y) -> (h - y, x)
    return toUpright.inverted().mapRect(QRectF(shown)).toRect();
}

QSize upright(QSize stored, Transformations transformation)
{
    return transformation & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
}

// Qt refuses to allocate a decoded picture over this size.
qint64 allocationLimitBytes()
{
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit > 0 ? limit : std::numeric_limits<qint64>::max();
}

bool overAllocationLimit(QSize size)
{
    return qint64(size.width()) * size.height() * 4 > allocationLimitBytes();
}

// A device that reads as ended once the decode is no longer wanted.
template <typename Device> class Cancellable : public Device {
public:
    template <typename... Args>
    explicit Cancellable(const std::atomic_bool *cancelled, Args &&...args)
        : Device(std::forward<Args>(args)...)
        , m_cancelled(cancelled)
    { }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancelled && m_cancelled->load())
            return -1;
        return Device::readData(data, maxSize);
    }

private:
    const std::atomic_bool *m_cancelled;
};

// A PNG as its reader is given it: without its chunks of text (tEXt, zTXt,
// iTXt). Qt's reader inflates every compressed text in full, and a few
// kilobytes of one inflate to megabytes; nothing here shows or keeps them.
class PngWithoutText : public QIODevice {
public:
    explicit PngWithoutText(QIODevice &source)
        : m_source(source)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize) {
            if (!m_header.isEmpty()) {
                const qint64 count = std::min<qint64>(m_header.size(), maxSize - done);
                std::memcpy(data + done, m_header.constData(), std::size_t(count));
                m_header.remove(0, count);
                done += count;
            } else if (m_passing > 0) {
                const qint64 count
                    = m_source.read(data + done, std::min(m_passing, maxSize - done));
                if (count <= 0)
                    break;
                done += count;
                m_passing -= count;
            } else if (!nextChunk()) {
                break;
            }
        }
        return done > 0 ? done : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Reads the next chunk's header; a chunk of text is skipped whole.
    bool nextChunk()
    {
        for (;;) {
            QByteArray header = m_source.read(8);
            if (header.size() != 8)
                return false;
            const qint64 rest = qint64(qFromBigEndian<quint32>(header.constData())) + 4; // and CRC
            const QByteArray type = header.mid(4);
            if (type != "tEXt" && type != "zTXt" && type != "iTXt") {
                m_header = header;
                m_passing = rest;
                return true;
            }
            if (!m_source.seek(m_source.pos() + rest))
                return false;
        }
    }

    QIODevice &m_source;
    QByteArray m_header = "";
    qint64 m_passing = 8; // the signature first
};

// libjpeg keeps a progressive JPEG's coefficients for the whole picture its
// header claims, however little of it is shown or held in the file: two bytes
// for each of the 64 coefficients of every 8 x 8 block of every component.
// Returns what they take, or 0 for any other picture; the device is left
// where it was.
qint64 progressiveCoefficientBytes(QIODevice &device)
{
    const qint64 start = device.pos();
    const auto rewind = qScopeGuard([&] { device.seek(start); });
    const auto byte = [&]() -> int {
        char c = 0;
        return device.getChar(&c) ? int(uchar(c)) : -1;
    };
    const auto word = [&]() -> int {
        const int high = byte();
        const int low = byte();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    };
    const auto ceilDiv = [](qint64 n, qint64 d) { return (n + d - 1) / d; };
    if (device.isSequential() || byte() != 0xFF || byte() != 0xD8)
        return 0;
    for (;;) {
        int marker = byte();
        if (marker != 0xFF)
            return 0;
        while (marker == 0xFF) // fill bytes
            marker = byte();
        if (marker < 0 || marker == 0xD9 || marker == 0xDA) // the end, or the data before a frame
            return 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) // markers without a length
            continue;
        const int length = word();
        if (length < 2)
            return 0;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (!frame) {
            if (!device.seek(device.pos() + length - 2))
                return 0;
            continue;
        }
        if (marker != 0xC2 && marker != 0xC6 && marker != 0xCA && marker != 0xCE)
            return 0; // not progressive
        byte(); // precision
        const qint64 height = word();
        const qint64 width = word();
        const int components = byte();
        if (height <= 0 || width <= 0 || components <= 0)
            return 0;
        std::vector<std::pair<int, int>> sampling;
        int widest = 1, tallest = 1;
        for (int i = 0; i < components; ++i) {
            byte(); // component id
            const int factors = byte();
            byte(); // quantisation table
            if (factors < 0)
                return 0;
            sampling.emplace_back(std::max(1, factors >> 4), std::max(1, factors & 15));
            widest = std::max(widest, sampling.back().first);
            tallest = std::max(tallest, sampling.back().second);
        }
        qint64 bytes = 0;
        for (const auto &[across, down] : sampling)
            bytes += ceilDiv(ceilDiv(width * across, widest), 8)
                * ceilDiv(ceilDiv(height * down, tallest), 8) * 64 * 2;
        return bytes;
    }
}

// Qt's WebP reader and libheif take the whole file into memory before they
// look inside; no real WebP, HEIC or AVIF comes near this size.
constexpr qint64 wholeFileReadLimit = qint64(256) * 1024 * 1024;

// What a decode may take beside the picture itself.
constexpr qint64 decodeBound = qint64(512) * 1024 * 1024;

QString tooLarge(QSize size)
{
    return QStringLiteral("图片太大（%1 × %2 像素），无法打开")
        .arg(size.width())
        .arg(size.height());
}

ReadResult decode(QImageReader &reader, Extent extent)
{
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const Transformations transformation = reader.transformation();
    const QSize fullSize = upright(stored, transformation);
    const QSize shown = extent.decoded(fullSize);
    const bool largerThanShown
        = fullSize.width() > shown.width() || fullSize.height() > shown.height();
    if (stored.isValid() && largerThanShown) {
        if (reader.supportsOption(QImageIOHandler::ClipRect))
            reader.setClipRect(storedRect(centreCrop(fullSize, shown), stored, transformation));
        else if (overAllocationLimit(stored))
            return {{}, tooLarge(fullSize), fullSize};
    }
    const QImage picture = reader.read();
    if (picture.isNull())
        return {{}, reader.errorString(), fullSize};
    return {picture, {}, fullSize};
}

// Decodes what the device holds, once it is known to cost no more than it may.
ReadResult readDevice(QIODevice &device, Extent extent)
{
    const bool heif = heifreader::canRead(device);
    const QByteArray format = heif ? QByteArray() : QImageReader(&device).format();
    if ((heif || format == "webp") && device.size() > wholeFileReadLimit)
        return {{}, QStringLiteral("图片文件太大（%1 MB），无法打开").arg(device.size() >> 20), {}};
    if (heif) {
        const heifreader::Decoded decoded = heifreader::read(device, allocationLimitBytes());
        if (decoded.picture.isNull())
            return {{},
                    overAllocationLimit(decoded.size) ? tooLarge(decoded.size)
                                                      : QStringLiteral("无法读取图像数据"),
                    decoded.size};
        const QSize fullSize = decoded.picture.size();
        return {decoded.picture.copy(centreCrop(fullSize, extent.decoded(fullSize))), {}, fullSize};
    }
    if (format == "jpeg" && progressiveCoefficientBytes(device) > decodeBound) {
        QImageReader reader(&device, format);
        return {{}, tooLarge(reader.size()), reader.size()};
    }
    if (format == "png") {
        PngWithoutText withoutText(device);
        QImageReader reader(&withoutText, format);
        return decode(reader, extent);
    }
    QImageReader reader(&device, format);
    return decode(reader, extent);
}

// The formats that keep the design as it is: every pixel, in full colour, at
// any size. Qt also writes icons (cut to 256 x 256 or a few sizes) and
// black-and-white or grey formats, which would lose the design.
bool keepsTheDesign(const QByteArray &format)
{
    static const QList<QByteArray> keeping = {"jpeg", "png", "bmp", "webp", "tiff", "ppm", "xpm"};
    return keeping.contains(format);
}

QByteArray formatFor(const QString &path, QString *error)
{
    QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix == "jpg")
        suffix = "jpeg";
    else if (suffix == "tif")
        suffix = "tiff";
    if (keepsTheDesign(suffix) && QImageWriter::supportedImageFormats().contains(suffix))
        return suffix;
    const bool pictureFormat = QImageWriter::supportedImageFormats().contains(suffix)
        || QImageReader::supportedImageFormats().contains(suffix);
    if (!suffix.isEmpty() && pictureFormat) {
        // A JPEG under that name would mislead whoever opens it.
        *error = QStringLiteral("无法写出 .%1 格式的图片；可以保存为：JPEG、PNG、BMP、WebP、TIFF")
                     .arg(QString::fromLatin1(suffix));
        return {};
    }
    return "jpeg";
}

// A nearly full disk takes part of the bytes and then fails with no reason
// ("Unknown error"); say what happened.
QString writeFailure(const QSaveFile &file, qint64 size)
{
    const QStorageInfo disk(QFileInfo(file.fileName()).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < size + 64 * 1024)
        return QStringLiteral("磁盘空间不足");
    return file.errorString();
}

} // namespace

QSize Extent::decoded(QSize size) const
{
    return qint64(size.width()) * size.height() * 4 <= wholeBytes ? size : shown;
}

QRect centreCrop(QSize size, QSize shown)
{
    const int w = std::min(size.width(), shown.width());
    const int h = std::min(size.height(), shown.height());
    return {(size.width() - w) / 2, (size.height() - h) / 2, w, h};
}

ReadResult read(const QString &path, Extent extent, const std::atomic_bool *cancelled)
{
    // Opening a FIFO would wait for a writer, and a device never ends.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return {{}, QStringLiteral("这不是普通文件，只能打开图片文件"), {}};
    Cancellable<QFile> file(cancelled, path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {{}, file.errorString(), {}};
    return readDevice(file, extent);
}

ReadResult readData(QByteArray bytes, Extent extent, const std::atomic_bool *cancelled)
{
    Cancellable<QBuffer> buffer(cancelled, &bytes);
    buffer.open(QIODevice::ReadOnly);
    return readDevice(buffer, extent);
}

QStringList readableSuffixes()
{
    QStringList suffixes{"avif", "heic", "heif"};
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        suffixes.append(QString::fromLatin1(format).toLower());
    suffixes.sort();
    suffixes.removeDuplicates();
    return suffixes;
}

QByteArray encode(const QImage &image, const QByteArray &format, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg" || format == "webp")
        writer.setQuality(95); // high enough that the cells' edges stay clean
    if (!writer.write(image)) {
        *error = writer.errorString();
        return {};
    }
    return bytes;
}

QString write(const QImage &image, const QString &path)
{
    QString error;
    const QByteArray format = formatFor(path, &error);
    if (format.isEmpty())
        return error;
    const QByteArray bytes = encode(image, format, &error);
    if (bytes.isEmpty())
        return error;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write onto a full disk can stay in the buffer until commit(),
    // which then reports success over an empty file: flush and check first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = writeFailure(file, bytes.size());
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return writeFailure(file, bytes.size());
    return {};
}

bool decodesTo(const QString &path, QSize size)
{
    QImageReader reader(path);
    return reader.size() == size && reader.read().size() == size;
}

} // namespace picturefile
