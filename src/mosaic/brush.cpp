#include "brush.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mosaic {
namespace {

// Larger than any count that can reach past an image edge, small enough that
// cell arithmetic on it cannot overflow.
constexpr std::int64_t countLimit = std::int64_t{1} << 40;

std::int64_t ceilDiv(std::int64_t n, std::int64_t d)
{
    return n > 0 ? (n + d - 1) / d : 0;
}

// The cells 0 <= i < count start at origin + i * cell. Returns the range
// [first, end) of those whose start lies inside [0, extent).
std::pair<std::int64_t, std::int64_t> cellsInside(int origin, std::int64_t count, int cell,
                                                  int extent)
{
    const std::int64_t first = ceilDiv(-std::int64_t{origin}, cell);
    const std::int64_t end = std::min(count, ceilDiv(std::int64_t{extent} - origin, cell));
    return {first, end};
}

QRect blockRect(QSize size, const Block &block)
{
    const QPoint at = block.at;
    const int cell = block.cell;
    // The whole block is clipped to the image before anything is painted: a
    // cell that starts off the image has no pixel to take its colour from and
    // would change nothing, so a press costs at most one image's pixels
    // however large the counts are.
    const auto [firstRow, endRow]
        = cellsInside(at.y(), std::min(block.counts.down, countLimit), cell, size.height());
    const auto [firstCol, endCol]
        = cellsInside(at.x(), std::min(block.counts.across, countLimit), cell, size.width());
    if (firstRow >= endRow || firstCol >= endCol)
        return {};
    const int left = int(at.x() + firstCol * cell);
    const int right = int(std::min<std::int64_t>(size.width(), at.x() + endCol * cell));
    const int top = int(at.y() + firstRow * cell);
    const int bottom = int(std::min<std::int64_t>(size.height(), at.y() + endRow * cell));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Cells never overlap, so within one row of cells no cell can sample a
// pixel another has painted. Paints the row's first pixel line cell by cell,
// then copies it down the rest of the row. The brush's cell is written out,
// as it is what every press paints.
template <typename Pixel> void fillLine(Pixel *line, int left, int right, int cell)
{
    int x = left;
    if (cell == cellSize) {
        for (; x + cellSize <= right; x += cellSize) {
            const Pixel colour = line[x];
            line[x + 1] = line[x + 2] = line[x + 3] = line[x + 4] = colour;
        }
    } else {
        for (; x + cell <= right; x += cell)
            std::fill(line + x + 1, line + x + cell, line[x]);
    }
    if (x < right) // a cell cut by the right edge
        std::fill(line + x + 1, line + right, line[x]);
}

template <typename Pixel> void paintCells(QImage &image, QRect block, int cell)
{
    const int left = block.left();
    const int right = block.right() + 1;
    const int top = block.top();
    const int bottom = block.bottom() + 1;
    const qsizetype stride = image.bytesPerLine();
    uchar *const bits = image.bits();
    for (int y = top; y < bottom; y += cell) {
        auto *line = reinterpret_cast<Pixel *>(bits + y * stride);
        fillLine(line, left, right, cell);
        const int rowBottom = std::min(y + cell, bottom);
        for (int below = y + 1; below < rowBottom; ++below)
            std::memcpy(bits + below * stride + left * sizeof(Pixel), line + left,
                        std::size_t(right - left) * sizeof(Pixel));
    }
}

} // namespace

std::int64_t countFromText(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok && !std::isinf(value)) // not a number at all
        return 0;
    return static_cast<std::int64_t>(
        std::clamp(std::trunc(value), -double(countLimit), double(countLimit)));
}

QRect blockArea(QSize image, const Block &block)
{
    return blockRect(image, block);
}

QRect paintMosaic(QImage &image, const Block &block, QImage *before)
{
    Q_ASSERT(image.depth() == 32 || image.depth() == 8);
    Q_ASSERT(block.cell >= 1);
    const QRect area = blockRect(image.size(), block);
    if (area.isEmpty())
        return {};
    if (before)
        *before = image.copy(area);
    if (image.depth() == 32)
        paintCells<quint32>(image, area, block.cell);
    else
        paintCells<uchar>(image, area, block.cell);
    return area;
}

} // namespace mosaic
