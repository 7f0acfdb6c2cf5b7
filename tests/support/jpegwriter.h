#pragma once

#include <QRgb>
#include <QSize>
#include <QString>

#include <functional>

// Writes test JPEGs line by line, so that even a 108-megapixel picture never
// sits whole in memory.
namespace testsupport {

enum class Scans {
    Baseline,
    Progressive, // libjpeg's usual ten-scan progression
    Thousands, // every coefficient and every bit in a scan of its own
};

using Colour = std::function<QRgb(int x, int y)>;

// Big flat squares of 64 x 64 pixels, each a colour of its own: JPEG keeps
// them, so a pixel well inside a square can be checked by its colour.
QRgb squares(int x, int y);
// Smooth light: even in thousands of scans it makes a small file.
QRgb smooth(int x, int y);

// Returns false, with a warning, when the file cannot be written.
bool writeJpeg(const QString &path, QSize size, const Colour &colour,
               Scans scans = Scans::Baseline);

} // namespace testsupport
