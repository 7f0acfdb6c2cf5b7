#include "avatars.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace finder {
namespace {

constexpr int smallest = 28;
constexpr int largest = 240;
constexpr int unlike = 24; // grey levels from the page: part of something on it
constexpr int alike = 4; // pixels: the same column, the same size

struct Tile {
    QRect box;
    qint64 pixels = 0;
};

// The page's colour in a strip: its most common grey.
int backgroundOf(const QImage &grey, QRect strip)
{
    std::array<qint64, 256> counts{};
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = strip.left(); x <= strip.right(); ++x)
            ++counts[row[x]];
    }
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// What stands on the page in a strip, each connected region of pixels unlike
// the page as one tile; regions that run on beyond the strip are left out.
QList<Tile> tilesIn(const QImage &grey, QRect strip)
{
    const int background = backgroundOf(grey, strip);
    const int w = strip.width(), h = strip.height();
    const int innerEdge = strip.left() == 0 ? w - 1 : 0;
    QList<int> region(qsizetype(w) * h, -1);
    const auto unlikeThePage = [&](int x, int y) {
        return std::abs(grey.constScanLine(strip.top() + y)[strip.left() + x] - background)
            > unlike;
    };
    QList<Tile> tiles;
    QList<QPoint> stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (region[qsizetype(y0) * w + x0] >= 0 || !unlikeThePage(x0, y0))
                continue;
            Tile tile;
            bool inside = true;
            region[qsizetype(y0) * w + x0] = int(tiles.size());
            stack.append({x0, y0});
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                tile.box |= QRect(p, QSize(1, 1));
                ++tile.pixels;
                inside = inside && p.x() != innerEdge;
                for (const QPoint next :
                     {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)})
                    if (next.x() >= 0 && next.y() >= 0 && next.x() < w && next.y() < h
                        && region[qsizetype(next.y()) * w + next.x()] < 0
                        && unlikeThePage(next.x(), next.y())) {
                        region[qsizetype(next.y()) * w + next.x()] = int(tiles.size());
                        stack.append(next);
                    }
            }
            tile.box.translate(strip.topLeft());
            tiles.append(inside ? tile : Tile{});
        }
    return tiles;
}

// A tile that may be an avatar: square, round or not, and mostly filled.
// Where a photo's edge is as dark or as light as the page (black hair in
// dark mode), less than the square stands out.
bool avatarShaped(const Tile &tile)
{
    const QRect box = tile.box;
    const int side = std::max(box.width(), box.height());
    return side >= smallest && side <= largest && std::abs(box.width() - box.height()) * 4 <= side
        && tile.pixels * 2 >= qint64(box.width()) * box.height();
}

} // namespace

QList<QRect> avatarsIn(const QImage &grey)
{
    if (grey.width() < 4 * smallest)
        return {};
    // The outer margins, each as wide as the largest avatar with its gap.
    const int reach = std::min(grey.width() / 4, largest + 60);
    QList<QRect> avatars;
    for (const bool left : {true, false}) {
        const QRect strip = left ? QRect(0, 0, reach, grey.height())
                                 : QRect(grey.width() - reach, 0, reach, grey.height());
        QList<Tile> tiles = tilesIn(grey, strip);
        tiles.removeIf([](const Tile &tile) { return !avatarShaped(tile); });
        // An avatar comes again beside each message of its sender: the same
        // size, the same distance from the page's edge.
        const auto edge = [left](const QRect &box) { return left ? box.left() : box.right(); };
        for (const Tile &tile : tiles) {
            const bool again = std::any_of(tiles.begin(), tiles.end(), [&](const Tile &other) {
                return &other != &tile && std::abs(edge(other.box) - edge(tile.box)) <= alike
                    && std::abs(other.box.width() - tile.box.width()) <= alike
                    && std::abs(other.box.height() - tile.box.height()) <= alike;
            });
            if (again)
                avatars.append(tile.box);
        }
    }
    return avatars;
}

} // namespace finder
