#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// HEIC/HEIF and AVIF, which Qt does not read, through libheif. libheif and
// its codecs are loaded with the module that reads them, once the first such
// file is opened: the program starts without them.
namespace heif {

// Whether the device, at its position, holds a HEIF or AVIF file.
bool canRead(QIODevice &device);

struct Decoded {
    QImage picture; // upright, its rotation and mirroring applied; null on failure
    QSize size; // the picture's, once the file's header is read
    bool moduleMissing = false;
};

// Decodes the primary picture, unless its pixels would take more than
// `pixelBytesLimit`. The whole file is read into memory first.
Decoded read(QIODevice &device, qint64 pixelBytesLimit);

} // namespace heif
