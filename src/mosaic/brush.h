#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

namespace mosaic {

// The brush's cell: fixed, not a setting.
inline constexpr int cellSize = 5;

// How many cells one press paints: across (a row's cells) and down (rows).
struct Counts {
    std::int64_t across = 0;
    std::int64_t down = 0;
    friend bool operator==(const Counts &, const Counts &) = default;
};

// A block of square mosaic cells with its top-left corner at `at`. The
// brush's cells are 5 pixels; 自动打码 covers with larger ones where 5 would
// not hide.
struct Block {
    QPoint at;
    Counts counts;
    int cell = cellSize;
    friend bool operator==(const Block &, const Block &) = default;
};

// A count field's text as a whole number of cells: the number it spells,
// truncated toward zero; anything that is not a number counts 0. Counts too
// large to matter saturate instead of overflowing.
std::int64_t countFromText(const QString &text);

// Paints a block of mosaic cells row by row from the top. Each cell takes
// the colour of the pixel at its own top-left corner: one sample per square
// throws away everything inside it, which is what hides the picture. Returns
// the rectangle that changed; `before`, if given, receives its pixels as they
// were. The image holds 32-bit colour, or 8-bit grey.
QRect paintMosaic(QImage &image, const Block &block, QImage *before = nullptr);
// The part of an image of that size that the block paints.
QRect blockArea(QSize image, const Block &block);
// One press of the brush: 5-pixel cells.
inline QRect paintMosaic(QImage &image, QPoint at, Counts counts, QImage *before = nullptr)
{
    return paintMosaic(image, Block{at, counts}, before);
}

} // namespace mosaic
