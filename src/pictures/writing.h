#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Writing picture files. Failures come back as a reason the user can read;
// nothing is thrown.
namespace picturefile {

// The image's pixels alone in that format; empty on failure, with the reason.
QByteArray encode(const QImage &image, const QByteArray &format, QString *error);
// Encodes by the name's extension (any format Qt writes that keeps the
// design; JPEG for none or one that is no picture format) and replaces the
// file only once every byte is safely written. Returns the reason on
// failure, an empty text on success.
QString write(const QImage &image, const QString &path);
// Whether the file decodes to a picture of that size.
bool decodesTo(const QString &path, QSize size);

} // namespace picturefile
