#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

class QIODevice;

struct WorkState;

namespace picturefile {

// The image as PNG, deflated at that zlib level in strips on every core, or
// whole on this thread where `work` says it runs on one; progress and
// cancelling through `work`, when given. Empty on failure or once cancelled.
QByteArray encodePng(const QImage &image, int level, WorkState *work = nullptr);

// Whether the file is a whole PNG of that size, where it is one of the kind
// encodePng writes (8 bits a sample, RGB or RGBA, not interlaced): every
// chunk's CRC right, its data inflating to exactly its rows, each with one
// of PNG's filters, and their Adler-32 right. Nothing where it is not of
// that kind, which only decoding can tell.
std::optional<bool> isWholePng(QIODevice &file, QSize size);

} // namespace picturefile
