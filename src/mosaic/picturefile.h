#pragma once

#include <QImage>
#include <QString>

// Reading and writing picture files. Failures come back as a reason the user
// can read; nothing is thrown.
namespace picturefile {

struct ReadResult {
    QImage picture; // null when the file could not be used
    QString error;
};

// Decodes whatever Qt reads (JPEG, BMP, GIF, PNG, ...), upright as its EXIF
// orientation says; an animated picture gives its first frame.
ReadResult decode(QByteArray bytes);
ReadResult read(const QString &path);

// The image's pixels alone in that format; empty on failure, with the reason.
QByteArray encode(const QImage &image, const QByteArray &format, QString *error);
// Encodes by the name's extension (.jpg/.jpeg, .png, .bmp; JPEG otherwise)
// and replaces the file only once every byte is safely written. Returns the reason on failure, an empty text on success.
QString write(const QImage &image, const QString &path);

} // namespace picturefile
