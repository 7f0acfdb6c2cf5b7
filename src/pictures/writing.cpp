#include "writing.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStorageInfo>

namespace picturefile {
namespace {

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
