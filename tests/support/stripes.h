#pragma once

#include <QImage>

namespace testsupport {

// A small picture that no decoder blurs: its left half red, its right half blue.
inline QImage stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(230, 20, 20) : qRgb(20, 20, 230));
    return image;
}

} // namespace testsupport
