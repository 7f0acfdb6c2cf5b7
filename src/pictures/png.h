#pragma once

#include <QByteArray>
#include <QImage>

struct WorkState;

namespace picturefile {

// The image as PNG, deflated at that zlib level in strips on every core;
// progress and cancelling through `work`, when given. Empty on failure or
// once cancelled.
QByteArray encodePng(const QImage &image, int level, WorkState *work = nullptr);

} // namespace picturefile
