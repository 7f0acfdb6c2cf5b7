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

// What stands on the page (the strip's `background` grey) in a strip, each
// connected region of pixels unlike the page as one tile; regions that run
// on beyond the strip are left out.
QList<Tile> tilesIn(const QImage &grey, QRect strip, int background)
{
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
            int left = x0, right = x0, top = y0, bottom = y0;
            region[qsizetype(y0) * w + x0] = int(tiles.size());
            stack.append({x0, y0});
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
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
            tile.box = QRect(QPoint(left, top), QPoint(right, bottom)).translated(strip.topLeft());
            tiles.append(inside ? tile : Tile{});
        }
    return tiles;
}

// An avatar stands on the page itself, which surrounds it: a character in
// a bubble a little lighter than a dark page is surrounded by the bubble.
bool onThePage(const QImage &grey, const QRect &box, int background)
{
    const QRect ring = box.adjusted(-2, -2, 2, 2) & grey.rect();
    qint64 around = 0, page = 0;
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        const uchar *row = grey.constScanLine(y);
        const bool edgeRow = y == ring.top() || y == ring.bottom();
        for (int x = ring.left(); x <= ring.right();
             x += edgeRow || x == ring.right() ? 1 : ring.width() - 1) {
            ++around;
            page += std::abs(row[x] - background) <= 6;
        }
    }
    return page * 4 >= around * 3;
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

// A character of a line of text, as square and as filled as an avatar where
// it is bold, large or blurred, has another of its height beside it, closer
// than an eighth of its side; apps leave a fifth of an avatar or more
// between it and its bubble.
bool inALine(const Tile &tile, const QList<Tile> &tiles)
{
    const QRect box = tile.box;
    const int side = std::max(box.width(), box.height());
    return std::any_of(tiles.begin(), tiles.end(), [&](const Tile &other) {
        const QRect near = other.box;
        if (&other == &tile || near.isNull())
            return false;
        const int shared
            = std::min(box.bottom(), near.bottom()) - std::max(box.top(), near.top()) + 1;
        const int gap = near.left() > box.right() ? near.left() - box.right() - 1
                                                  : box.left() - near.right() - 1;
        return shared * 2 > box.height() && near.height() * 4 >= box.height() * 3
            && box.height() * 4 >= near.height() * 3 && gap >= 0 && gap < side / 8;
    });
}

// Whether a strip is a plain page (its most common grey, `background`,
// covers half of it or more) rather than a photo behind the chat.
bool plainPage(const QImage &grey, QRect strip, int background)
{
    qint64 alikePixels = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = strip.left(); x <= strip.right(); ++x)
            alikePixels += std::abs(row[x] - background) <= 2;
    }
    return alikePixels * 2 >= qint64(strip.width()) * strip.height();
}

// A bubble's edge on its sender's side, at a distance from the page's edge:
// straight for `tall` rows or more, its inside flat.
struct BubbleEdge {
    int fromEdge;
    int top, bottom;
};

constexpr int tall = 24;
constexpr int flatInside = 8;
constexpr int brokenFor = 6; // rows
constexpr int step = 8; // grey levels: a dark bubble on a dark photo stands out by little

QList<BubbleEdge> bubbleEdges(const QImage &grey, bool left, int reach)
{
    const int width = grey.width(), nearest = smallest + 12;
    if (reach <= nearest + flatInside)
        return {};
    const auto at = [&](const uchar *row, int fromEdge) {
        return int(row[left ? fromEdge : width - 1 - fromEdge]);
    };
    // Where a row may enter a bubble: a step from what lies outside to a
    // flat run (in a photo avatar beside it too, which a bubble's straight
    // edge then tells apart). The grey inside, or -1.
    const int columns = reach - flatInside - nearest;
    QList<int> inside(qsizetype(grey.height()) * columns, -1);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int d = nearest; d < reach - flatInside; ++d) {
            const int grey0 = at(row, d);
            if (std::abs(at(row, d - 2) - grey0) <= step)
                continue;
            bool flat = true;
            for (int k = 1; k < flatInside && flat; ++k)
                flat = std::abs(at(row, d + k) - grey0) <= 1;
            // Outside a bubble is the photo; beside a stroke of its text, the
            // bubble again.
            int alsoOutside = 0;
            for (int k = 2; k < 2 + flatInside; ++k)
                alsoOutside += std::abs(at(row, d - k) - grey0) <= 1;
            if (flat && alsoOutside * 2 < flatInside)
                inside[qsizetype(y) * columns + d - nearest] = grey0;
        }
    }
    // A bubble's edge is straight: the same column for `tall` rows or more,
    // the same grey inside; a stroke of its text that comes near the edge
    // breaks it for a few rows.
    QList<BubbleEdge> edges;
    for (int d = 0; d < columns; ++d)
        for (int y = 0; y < grey.height();) {
            const int first = inside[qsizetype(y) * columns + d];
            const auto same = [&](int row) {
                const int there = inside[qsizetype(row) * columns + d];
                return there >= 0 && std::abs(there - first) <= 2;
            };
            int end = y + 1;
            for (int next = end; first >= 0 && next < grey.height() && next - end <= brokenFor;
                 ++next)
                if (same(next))
                    end = next + 1;
            if (first >= 0 && end - y >= tall)
                edges.append({d + nearest, y, end - 1});
            y = end;
        }
    // Within a bubble the strokes of its text end in flat runs too, some as
    // straight: only the edge nearest the page's on the same rows is the
    // bubble's (the edges are in order of that distance).
    QList<BubbleEdge> nearestEdges;
    for (const BubbleEdge &edge : std::as_const(edges)) {
        const bool behind
            = std::any_of(nearestEdges.begin(), nearestEdges.end(), [&](const BubbleEdge &nearer) {
                  const int shared
                      = std::min(nearer.bottom, edge.bottom) - std::max(nearer.top, edge.top) + 1;
                  return nearer.fromEdge < edge.fromEdge - alike
                      && shared * 2 > edge.bottom - edge.top + 1;
              });
        if (!behind)
            nearestEdges.append(edge);
    }
    return nearestEdges;
}

// On a photo behind the chat no tile stands out from the page: an avatar is
// the square beside a bubble, between it and the page's edge, where bubbles
// come again at the same distance from that edge. Its top is level with
// the bubble's, or with the name above it in a group: the square begins a
// third of its side higher.
QList<QRect> avatarsOnAPhoto(const QImage &grey, bool left, int reach)
{
    QList<QRect> avatars;
    const QList<BubbleEdge> edges = bubbleEdges(grey, left, reach);
    for (const BubbleEdge &edge : edges) {
        // Another bubble, on other rows, at the same distance.
        const bool again = std::any_of(edges.begin(), edges.end(), [&](const BubbleEdge &other) {
            return (other.top > edge.bottom || other.bottom < edge.top)
                && std::abs(other.fromEdge - edge.fromEdge) <= alike;
        });
        if (!again)
            continue;
        // Its cover adds a twelfth all round: the square stops short of the
        // bubble by as much.
        const int side = edge.fromEdge - edge.fromEdge / 12;
        const QRect square
            = QRect(left ? 0 : grey.width() - side, edge.top - side / 3, side, side) & grey.rect();
        // The same bubble's edge found again a pixel over, or under a line of
        // its text, is the same avatar.
        const bool same = std::any_of(avatars.begin(), avatars.end(), [&](const QRect &other) {
            const QRect both = other & square;
            return qint64(both.width()) * both.height() * 2
                > qint64(square.width()) * square.height();
        });
        if (!same)
            avatars.append(square);
    }
    return avatars;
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
        const int background = backgroundOf(grey, strip);
        const QList<Tile> standing = tilesIn(grey, strip, background);
        QList<Tile> tiles;
        for (const Tile &tile : standing)
            if (avatarShaped(tile) && onThePage(grey, tile.box, background)
                && !inALine(tile, standing))
                tiles.append(tile);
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
        if (plainPage(grey, strip, background))
            continue;
        const QList<QRect> tiled = avatars;
        for (const QRect &avatar :
             avatarsOnAPhoto(grey, left, std::min(grey.width() / 3, largest + 120)))
            if (std::none_of(tiled.begin(), tiled.end(),
                             [&](const QRect &found) { return found.intersects(avatar); }))
                avatars.append(avatar);
    }
    return avatars;
}

QList<QRect> nicknamesBeside(const QImage &grey, const QList<QRect> &avatars)
{
    QList<QRect> names;
    for (const QRect &avatar : avatars) {
        // Others' avatars are on the left, their names to the right, above
        // the bubble: the rows beside the avatar's upper half where no
        // bubble has begun yet.
        if (avatar.left() > grey.width() / 4)
            continue;
        const QRect beside = QRect(avatar.right() + 1 + alike, avatar.top(), avatar.width() * 12,
                                   avatar.height() * 3 / 5)
            & grey.rect();
        if (beside.isEmpty())
            continue;
        const int background = backgroundOf(grey, beside);
        QRect ink;
        for (int y = beside.top(); y <= beside.bottom(); ++y) {
            const uchar *row = grey.constScanLine(y);
            int run = 0, longest = 0;
            QRect inRow;
            for (int x = beside.left(); x <= beside.right(); ++x) {
                const bool unlikeThePage = std::abs(row[x] - background) > unlike;
                run = unlikeThePage ? run + 1 : 0;
                longest = std::max(longest, run);
                if (unlikeThePage)
                    inRow |= QRect(x, y, 1, 1);
            }
            // A bubble's top: a row unlike the page for as long as an avatar.
            if (longest >= avatar.width())
                break;
            ink |= inRow;
        }
        // A name is a line of small text, which begins near the avatar.
        if (ink.height() >= 6 && ink.height() * 2 <= avatar.height() && ink.width() >= 8
            && ink.left() - beside.left() <= avatar.width())
            names.append(ink);
    }
    return names;
}

} // namespace finder
