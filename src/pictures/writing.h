#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

struct WorkState;

// Writing picture files. Failures come back as a reason the user can read;
// nothing is thrown.
namespace picturefile {

// The image's pixels alone in that format; empty on failure, with the reason.
// Cancelling through `work` stops the encoder within a strip or a few
// kilobytes; PNG reports its progress there.
QByteArray encode(const QImage &image, const QByteArray &format, QString *error,
                  WorkState *work = nullptr);
// Encodes by the name's extension (any format Qt writes that keeps the
// design; JPEG for none or one that is no picture format) and replaces the
// file only once every byte is safely written. A folder that cannot be
// written or a full disk fails before anything is encoded; a cancelled
// write leaves any file as it was. Returns the reason on failure, an empty
// text on success.
QString write(const QImage &image, const QString &path, WorkState *work = nullptr);
// Whether the file decodes to a picture of that size.
bool decodesTo(const QString &path, QSize size);
// The name a covered copy of the picture file at `path` goes under, beside
// it: its own name with `mark` added, in its own format where write()
// writes that, else (HEIC, AVIF, GIF) as PNG.
QString markedName(const QString &path, const QString &mark);

} // namespace picturefile
