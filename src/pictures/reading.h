#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>

// Reading picture files. Failures come back as a reason the user can read;
// nothing is thrown.
namespace picturefile {

struct ReadResult {
    QImage picture; // null when the file could not be used
    QString error;
    QSize fullSize; // the whole picture's size, upright; the picture may be its centre only
};

// What a reading decodes: the whole picture where its pixels take at most
// `wholeBytes`, else only the centre that a view of `shown` pixels shows.
struct Extent {
    Extent(QSize shown, qint64 wholeBytes = 0)
        : shown(shown)
        , wholeBytes(wholeBytes)
    { }
    QSize shown;
    qint64 wholeBytes;
    // What is decoded of a picture of `size`: its centre, at most this large.
    QSize decoded(QSize size) const;
};

// What a view of `shown` pixels shows of a picture of `size` drawn centred
// on it: its centre, at most `shown` large.
QRect centreCrop(QSize size, QSize shown);

// Decodes whatever Qt reads (JPEG, BMP, GIF, PNG, WebP, TIFF, ...) and HEIC
// and AVIF, upright as its EXIF orientation or its rotation and mirroring
// say; an animated picture gives its first frame.
// Of a picture too large to decode whole, only the centre that a view shows
// is decoded, where the format allows it, so it costs what the view does.
// The result equals the centre of the whole picture, pixel for pixel. Only
// regular files are read. Once `cancelled` turns true the file reads as
// ended, so a slow decode stops soon after. A PNG's texts are never read,
// and a progressive JPEG that would need more than 512 MiB beside its pixels
// is refused as too large.
ReadResult read(const QString &path, Extent extent, const std::atomic_bool *cancelled = nullptr);
// The same for a picture file's bytes, such as pasted or dropped data.
ReadResult readData(QByteArray bytes, Extent extent, const std::atomic_bool *cancelled = nullptr);

// The file name extensions of every picture format read, lower case.
QStringList readableSuffixes();

} // namespace picturefile
