/*
 * Moves pictures between files and images through a byte array in memory. Reading loads the whole
 * file before decoding it; writing encodes the whole image before the target is opened, so a
 * failed encode leaves the disk untouched. Errors travel as text beside an empty result.
 */
#include "picturefile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace picturefile {
namespace {

QByteArray formatFor(const QString &path)
{
    // Only what follows the last dot counts: "a.PNG" gives "png", while "a.png.bak" falls through
    // to JPEG.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "png" || suffix == "bmp")
        return suffix.toLatin1();
    return "jpeg";
}

} // namespace

ReadResult read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so only error() tells a broken read from
    // a complete one.
    if (file.error() != QFileDevice::NoError)
        return {{}, file.errorString()};
    return decode(std::move(bytes));
}

ReadResult decode(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {{}, reader.errorString()};
    return {picture, {}};
}

QByteArray encode(const QImage &image, const QByteArray &format, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg")
        writer.setQuality(95); // high enough that the cells' edges stay clean
    if (!writer.write(image)) {
        *error = writer.errorString();
        // Some output may already be in the buffer; write() takes an empty array as the sign of
        // failure.
        return {};
    }
    return bytes;
}

QString write(const QImage &image, const QString &path)
{
    QString error;
    const QByteArray bytes = encode(image, formatFor(path), &error);
    if (bytes.isEmpty())
        return error;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write onto a full disk can stay in the buffer until commit(),
    // which then reports success over an empty file: flush and check first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        // Discards the temporary file, so whatever stood at the path remains.
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace picturefile
