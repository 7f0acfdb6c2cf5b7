#include "reading.h"

#include "guards.h"
#include "heif.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <limits>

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

// Qt and libheif say only that the data could not be read when the memory
// for the picture could not be had: a picture of that size that cannot be
// made now tells which it was.
QString unreadable(QSize size)
{
    if (size.isValid() && QImage(size, QImage::Format_ARGB32).isNull())
        return QStringLiteral("内存不足，无法读取图片");
    return {};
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
    if (picture.isNull()) {
        const QString memory
            = unreadable(reader.clipRect().isValid() ? reader.clipRect().size() : stored);
        return {{}, memory.isEmpty() ? reader.errorString() : memory, fullSize};
    }
    return {picture, {}, fullSize};
}

// Decodes what the device holds, once it is known to cost no more than it may.
ReadResult readDevice(QIODevice &device, Extent extent)
{
    const bool heif = heif::canRead(device);
    const QByteArray format = heif ? QByteArray() : QImageReader(&device).format();
    if ((heif || format == "webp") && device.size() > wholeFileReadLimit)
        return {{}, QStringLiteral("图片文件太大（%1 MB），无法打开").arg(device.size() >> 20), {}};
    if (heif) {
        const heif::Decoded decoded = heif::read(device, allocationLimitBytes());
        if (decoded.moduleMissing)
            return {{}, QStringLiteral("缺少读取 HEIC 和 AVIF 图片的模块"), {}};
        if (decoded.picture.isNull()) {
            const QString memory = unreadable(decoded.size);
            return {{},
                    overAllocationLimit(decoded.size) ? tooLarge(decoded.size)
                        : memory.isEmpty()            ? QStringLiteral("无法读取图像数据")
                                                      : memory,
                    decoded.size};
        }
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

} // namespace picturefile
