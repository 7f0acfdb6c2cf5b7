#include "picturefile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTransform>

#include <algorithm>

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
bool overAllocationLimit(QSize size)
{
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit > 0 && qint64(size.width()) * size.height() * 4 > limit;
}

// A file that reads as ended once the decode is no longer wanted.
class CancellableFile : public QFile {
public:
    CancellableFile(const QString &path, const std::atomic_bool *cancelled)
        : QFile(path)
        , m_cancelled(cancelled)
    { }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancelled && m_cancelled->load())
            return -1;
        return QFile::readData(data, maxSize);
    }

private:
    const std::atomic_bool *m_cancelled;
};

// Qt's WebP reader takes the whole file into memory before it looks inside;
// no real WebP comes near this size.
constexpr qint64 wholeFileReadLimit = qint64(256) * 1024 * 1024;

QString tooLarge(QSize size)
{
    return QStringLiteral("图片太大（%1 × %2 像素），无法打开")
        .arg(size.width())
        .arg(size.height());
}

ReadResult decode(QImageReader &reader, QSize shown)
{
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const Transformations transformation = reader.transformation();
    const QSize fullSize = upright(stored, transformation);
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

QRect centreCrop(QSize size, QSize shown)
{
    const int w = std::min(size.width(), shown.width());
    const int h = std::min(size.height(), shown.height());
    return {(size.width() - w) / 2, (size.height() - h) / 2, w, h};
}

ReadResult read(const QString &path, QSize shown, const std::atomic_bool *cancelled)
{
    // Opening a FIFO would wait for a writer, and a device never ends.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return {{}, QStringLiteral("这不是普通文件，只能打开图片文件"), {}};
    CancellableFile file(path, cancelled);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {{}, file.errorString(), {}};
    QImageReader reader(&file);
    if (reader.format() == "webp" && file.size() > wholeFileReadLimit)
        return {{}, QStringLiteral("图片文件太大（%1 MB），无法打开").arg(file.size() >> 20), {}};
    return decode(reader, shown);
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
