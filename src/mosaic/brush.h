#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

namespace mosaic {

inline constexpr int cellSize = 5;

// A count field's text as a whole number of cells: the number it spells,
// truncated toward zero; anything that is not a number counts 0. Counts too
// large to matter saturate instead of overflowing.
std::int64_t countFromText(const QString &text);

// Paints rows x cols mosaic cells with their top-left corner at `at`, row by
// row from the top. Each cell takes the colour of the pixel at its own
// top-left corner: one sample per 5 x 5 square throws away everything inside
// it, which is what hides the picture. Returns the rectangle that changed.
QRect paintMosaic(QImage &image, QPoint at, std::int64_t rows, std::int64_t cols);
// The rectangle that paintMosaic would change on an image of `size`.
QRect blockRect(QSize size, QPoint at, std::int64_t rows, std::int64_t cols);

} // namespace mosaic
