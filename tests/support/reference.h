#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdlib>

namespace testsupport {

inline constexpr QSize boardSize{851, 543};

// The brush as the program describes it: one 5 x 5 cell at a time, row by
// row from the top, each filled with the colour of its top-left pixel just
// before it is painted; cells are cut at the image's edges.
inline QImage brushReference(QImage image, QPoint at, int down, int across)
{
    for (int row = 0; row < down; ++row) {
        for (int col = 0; col < across; ++col) {
            const int a = at.x() + col * 5, b = at.y() + row * 5;
            if (!image.rect().contains(a, b))
                continue;
            const QRgb colour = image.pixel(a, b);
            for (int y = b; y < b + 5 && y < image.height(); ++y)
                for (int x = a; x < a + 5 && x < image.width(); ++x)
                    image.setPixel(x, y, colour);
        }
    }
    return image;
}

// Whether two pictures are the same outside the rectangle.
inline bool sameOutside(QImage one, QImage other, QRect rect)
{
    for (QImage *image : {&one, &other})
        QPainter(image).fillRect(rect, Qt::black);
    return one == other;
}

// A picture as the board shows it: centred at its own size on white,
// cropped where it overhangs, pixel by pixel.
inline QImage centredOnWhite(const QImage &picture, QSize size = boardSize)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    const QPoint offset((size.width() - picture.width()) / 2,
                        (size.height() - picture.height()) / 2);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (canvas.rect().contains(offset + QPoint(x, y)))
                canvas.setPixel(offset + QPoint(x, y), picture.pixel(x, y) | 0xFF000000);
    return canvas;
}

// Whether two colours differ by less than `tolerance` in every channel, as
// lossy codecs leave them.
inline bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) < tolerance && std::abs(qGreen(a) - qGreen(b)) < tolerance
        && std::abs(qBlue(a) - qBlue(b)) < tolerance;
}

} // namespace testsupport
