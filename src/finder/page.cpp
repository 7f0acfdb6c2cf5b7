#include "page.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>

namespace finder {
namespace {

constexpr int inkStep = 48; // between neighbours, in grey levels: an edge of ink

using Histogram = std::array<qint64, 256>; // the pixels of each grey level

Histogram histogramOf(const QImage &grey, QRect rect)
{
    Histogram counts{};
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[row[x]];
    }
    return counts;
}

// The darkest level with more than `pixels` pixels at or below it.
uchar levelAbove(const Histogram &counts, qint64 pixels)
{
    qint64 seen = 0;
    for (int level = 0; level < 256; ++level)
        if ((seen += counts[std::size_t(level)]) > pixels)
            return uchar(level);
    return 255;
}

uchar medianOf(const QImage &grey, QRect rect)
{
    return levelAbove(histogramOf(grey, rect), qint64(rect.width()) * rect.height() / 2);
}

// Whether more pixels lie lighter than the background by more than `step`
// than lie darker by as much: light text on a dark ground.
bool inkIsLight(const Histogram &counts, int background, int step)
{
    qint64 darker = 0, lighter = 0;
    for (int level = 0; level < 256; ++level) {
        if (level + step < background)
            darker += counts[std::size_t(level)];
        else if (level > background + step)
            lighter += counts[std::size_t(level)];
    }
    return lighter > darker;
}

// How far the lines of text run from level, in degrees: the angle at which
// the edges of ink, projected across it, pile up most sharply into lines.
// Each strip of the picture is projected on its own: across the whole, the
// lines of a chat's left and right bubbles would line up at a slant. 0
// where no angle within six degrees does clearly better than none.
double skewOf(const QImage &grey)
{
    constexpr int mostPoints = 120'000;
    QList<QPoint> points;
    const int width = grey.width(); // asked once: QImage's calls are not inlined
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 1; x < width; ++x)
            if (std::abs(row[x] - row[x - 1]) > inkStep)
                points.append({x, y});
    }
    if (points.size() < 200)
        return 0;
    if (points.size() > mostPoints) {
        QList<QPoint> fewer;
        const double every = double(points.size()) / mostPoints;
        for (double i = 0; i < points.size(); i += every)
            fewer.append(points[qsizetype(i)]);
        points = fewer;
    }
    constexpr int strip = 256;
    const int strips = grey.width() / strip + 1;
    const qsizetype reach = qsizetype(std::hypot(grey.width(), grey.height())) + 2;
    const auto sharpness = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        const double c = std::cos(a), s = std::sin(a);
        QList<int> bins(strips * 2 * reach, 0);
        for (const QPoint &p : points)
            ++bins[p.x() / strip * 2 * reach + qsizetype(p.y() * c - p.x() * s + double(reach))];
        double sum = 0;
        for (const int count : bins)
            sum += double(count) * count;
        return sum;
    };
    double best = 0, bestSharpness = sharpness(0);
    const double level = bestSharpness;
    for (double degrees = -6; degrees <= 6.001; degrees += 0.25)
        if (const double s = sharpness(degrees); s > bestSharpness)
            best = degrees, bestSharpness = s;
    for (double degrees = best - 0.2; degrees <= best + 0.201; degrees += 0.05)
        if (const double s = sharpness(degrees); s > bestSharpness)
            best = degrees, bestSharpness = s;
    return std::abs(best) >= 0.3 && bestSharpness > level * 1.15 ? best : 0;
}

// The picture turned by `to` (that maps the result's pixels to the
// picture's), on a canvas large enough to hold all of it, sampled between
// pixels; outside it, the picture's background.
QImage turned(const QImage &grey, const QTransform &to, QSize size, uchar background)
{
    QImage result(size, QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    for (int v = 0; v < size.height(); ++v) {
        uchar *out = result.scanLine(v);
        for (int u = 0; u < size.width(); ++u) {
            const QPointF p = to.map(QPointF(u + 0.5, v + 0.5)) - QPointF(0.5, 0.5);
            const int x = int(std::floor(p.x())), y = int(std::floor(p.y()));
            if (x < 0 || y < 0 || x + 1 >= w || y + 1 >= h) {
                out[u] = background;
                continue;
            }
            const double fx = p.x() - x, fy = p.y() - y;
            const uchar *top = grey.constScanLine(y) + x;
            const uchar *bottom = grey.constScanLine(y + 1) + x;
            out[u] = uchar(std::lround((top[0] * (1 - fx) + top[1] * fx) * (1 - fy)
                                       + (bottom[0] * (1 - fx) + bottom[1] * fx) * fy));
        }
    }
    return result;
}

// Regions of dark background (dark mode, a dark bubble) turned light, so
// that the layout finds their text: square tiles whose median is dark are
// inverted.
QImage lightened(QImage grey)
{
    constexpr int tile = 32;
    constexpr int dark = 100;
    for (int top = 0; top < grey.height(); top += tile)
        for (int left = 0; left < grey.width(); left += tile) {
            const QRect rect = QRect(left, top, tile, tile) & grey.rect();
            if (medianOf(grey, rect) >= dark)
                continue;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                uchar *row = grey.scanLine(y);
                for (int x = rect.left(); x <= rect.right(); ++x)
                    row[x] = uchar(255 - row[x]);
            }
        }
    return grey;
}

// Text far lighter than black (a light theme's grey, a washed-out photo of
// a screen) the layout's local threshold breaks into pieces, a line into
// strokes: where even a band's darkest ink is that light, its levels are
// stretched to make that ink black, its background staying white.
QImage withFaintTextDarkened(QImage band)
{
    constexpr int faint = 80; // the darkest ink's level, above which text is faint
    const Histogram counts = histogramOf(band, band.rect());
    const int background = levelAbove(counts, qint64(band.width()) * band.height() / 2);
    qint64 ink = 0;
    for (int level = 0; level + inkStep < background; ++level)
        ink += counts[std::size_t(level)];
    if (ink == 0)
        return band;
    // The darkest ink, but for a few stray pixels darker still.
    const int darkest = levelAbove(counts, ink / 50);
    if (darkest <= faint)
        return band;
    std::array<uchar, 256> stretched{};
    for (int level = 0; level < 256; ++level)
        stretched[std::size_t(level)]
            = uchar(std::clamp((level - darkest) * 255 / (background - darkest), 0, 255));
    for (int y = 0; y < band.height(); ++y) {
        uchar *row = band.scanLine(y);
        for (int x = 0; x < band.width(); ++x)
            row[x] = stretched[row[x]];
    }
    return band;
}

// Where to cut a picture into bands that engines read at once. Each cut
// falls where the rows' ink reaches its share, amid the nearest rows without
// ink (text and marks; the edges of bubbles are too faint to count). Where
// no such row is near, the bands overlap there, and an item belongs to the
// band that holds its centre.
QList<Page::Band> bandsOf(const QImage &grey, int count)
{
    constexpr int search = 80; // rows on each side of the ideal cut
    constexpr int overlap = 60; // on each side of a cut through ink: lines up to 120 pixels
    constexpr int context = 8; // of the next band, read on each side
    constexpr int shortest = 100;
    QList<int> ink(grey.height(), 0);
    QList<qint64> inkAbove(grey.height() + 1, 0); // in all the rows above each
    const int width = grey.width();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 1; x < width; ++x)
            ink[y] += std::abs(row[x] - row[x - 1]) > inkStep;
        inkAbove[y + 1] = inkAbove[y] + ink[y];
    }
    struct Cut {
        int at;
        bool throughInk;
    };
    QList<Cut> cuts = {{0, false}};
    count = std::clamp(grey.height() / shortest, 1, count);
    for (int k = 1; k < count; ++k) {
        const qint64 share = inkAbove.back() * k / count;
        const int ideal
            = int(std::lower_bound(inkAbove.begin(), inkAbove.end(), share) - inkAbove.begin());
        const auto fits
            = [&](int y) { return y >= cuts.back().at + shortest / 2 && y < grey.height(); };
        Cut cut{ideal, true};
        for (int d = 0; d <= search && cut.throughInk; ++d)
            for (const int y : {ideal - d, ideal + d})
                if (cut.throughInk && fits(y) && ink[y] == 0)
                    cut = {y, false};
        // Text read right at a band's edge is misread: cut in the middle of
        // the rows without ink.
        if (!cut.throughInk) {
            int top = cut.at, bottom = cut.at;
            while (top > 0 && ink[top - 1] == 0)
                --top;
            while (bottom + 1 < grey.height() && ink[bottom + 1] == 0)
                ++bottom;
            cut.at = (top + bottom + 1) / 2;
        }
        if (fits(cut.at))
            cuts.append(cut);
    }
    cuts.append({grey.height(), false});
    QList<Page::Band> bands;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const Cut top = cuts[i], bottom = cuts[i + 1];
        const QRect owned(0, top.at, grey.width(), bottom.at - top.at);
        bands.append({owned.adjusted(0, -(top.throughInk ? overlap : context), 0,
                                     bottom.throughInk ? overlap : context)
                          & grey.rect(),
                      top.at, bottom.at});
    }
    return bands;
}

} // namespace

Page::Page(const QImage &grey)
    : m_skew(skewOf(grey))
{
    if (m_skew == 0) {
        m_upright = grey;
    } else {
        const double a = m_skew * M_PI / 180;
        const QSize size(
            int(std::ceil(grey.width() * std::cos(a) + grey.height() * std::abs(std::sin(a)))),
            int(std::ceil(grey.width() * std::abs(std::sin(a)) + grey.height() * std::cos(a))));
        m_toGiven.translate(grey.width() / 2.0, grey.height() / 2.0);
        m_toGiven.rotate(m_skew);
        m_toGiven.translate(-size.width() / 2.0, -size.height() / 2.0);
        m_upright = turned(grey, m_toGiven, size, medianOf(grey, grey.rect()));
    }
    m_forLayout = lightened(m_upright);
}

QList<Page::Band> Page::bands() const
{
    // Eight bands, fewer for a short picture, whatever the machine: how the
    // picture is cut must not change what is read.
    return bandsOf(m_forLayout, std::clamp(m_forLayout.height() / 135, 1, 8));
}

QImage Page::forLayout(const Band &band) const
{
    return withFaintTextDarkened(m_forLayout.copy(band.read));
}

Page::Line Page::line(QRect box) const
{
    // Some background around the line, dark text on light, and small text
    // enlarged: Tesseract reads best at about 36 pixels a line.
    const int height = box.height();
    const int margin = std::max(3, height / 3);
    const QRect around = box.adjusted(-margin, -margin, margin, margin) & m_upright.rect();
    QImage picture = m_upright.copy(around);
    const Histogram counts = histogramOf(picture, picture.rect());
    const int background = levelAbove(counts, qint64(picture.width()) * picture.height() / 2);
    if (inkIsLight(counts, background, 40))
        picture.invertPixels();
    const double scale = std::clamp(36.0 / std::max(1, height), 1.0, 4.0);
    if (scale > 1)
        picture = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    QTransform toUpright = QTransform::fromScale(1 / scale, 1 / scale);
    toUpright *= QTransform::fromTranslate(around.left(), around.top());
    return {picture, toUpright};
}

QList<QRect> Page::rowsOf(QRect line) const
{
    constexpr int ownRow = 40; // percent of the tallest row's height, at least
    const QRect box = line & m_upright.rect();
    if (box.isEmpty())
        return {line};
    // The line's own background, not the layout's picture: where that
    // turned some tiles of a bubble light and left others, their edges
    // would run across the gap between two rows.
    const Histogram counts = histogramOf(m_upright, box);
    const qint64 pixels = qint64(box.width()) * box.height();
    const int background = levelAbove(counts, pixels / 2);
    const bool lightInk = inkIsLight(counts, background, inkStep);
    const int extreme = levelAbove(counts, lightInk ? pixels - pixels / 50 - 1 : pixels / 50);
    if (std::abs(background - extreme) < inkStep)
        return {line};
    // Half way between ink and page: the core of a softened stroke counts,
    // the blur between two rows does not.
    const int threshold = (background + extreme) / 2;
    struct Row {
        int top, bottom, left, right;
    };
    QList<Row> rows;
    bool inRow = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const uchar *pixel = m_upright.constScanLine(y);
        int left = box.right() + 1, right = box.left() - 1;
        for (int x = box.left(); x <= box.right(); ++x)
            if (lightInk ? pixel[x] > threshold : pixel[x] < threshold) {
                left = std::min(left, x);
                right = x;
            }
        if (right < left) {
            inRow = false;
            continue;
        }
        if (!inRow)
            rows.append({y, y, left, right});
        Row &row = rows.back();
        row.bottom = y;
        row.left = std::min(row.left, left);
        row.right = std::max(row.right, right);
        inRow = true;
    }
    const auto height = [](const Row &row) { return row.bottom - row.top + 1; };
    int tallest = 0;
    for (const Row &row : rows)
        tallest = std::max(tallest, height(row));
    // A run too low to be a row is a dot, an accent or an underline beside
    // one, or the edge of a row beyond the line's: the reading of the row
    // beside it takes it in, with the margin around it.
    rows.removeIf([&](const Row &row) { return height(row) * 100 < tallest * ownRow; });
    // A line of one row is itself, unless it reaches well beyond that row
    // (into the row above, as a bubble's last line may): then that row.
    if (rows.isEmpty() || (rows.size() == 1 && height(rows.front()) * 4 >= box.height() * 3))
        return {line};
    QList<QRect> split;
    for (const Row &row : rows)
        split.append(QRect(QPoint(row.left, row.top), QPoint(row.right, row.bottom)));
    return split;
}

QRect Page::toGiven(QRect upright) const
{
    return m_toGiven.mapRect(QRectF(upright)).toAlignedRect();
}

QList<QRect> rowsCutIntoPieces(const QList<QRect> &lines)
{
    // Pieces of a row share most of their height, and no more than half of
    // it lies between them: less than a space between two columns.
    const auto pieces = [](QRect a, QRect b) {
        const int lower = std::min(a.height(), b.height());
        const int both = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
        const int gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right()) - 1;
        return both * 3 >= lower * 2 && std::max(a.height(), b.height()) * 3 <= lower * 4
            && gap * 2 <= lower;
    };
    QList<qsizetype> group(lines.size());
    std::iota(group.begin(), group.end(), 0);
    const auto root = [&](qsizetype i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    // Top to bottom, each line against those that begin above its foot:
    // a photo's layout may find thousands.
    QList<qsizetype> byTop(lines.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::sort(byTop.begin(), byTop.end(),
              [&](qsizetype a, qsizetype b) { return lines[a].top() < lines[b].top(); });
    for (qsizetype a = 0; a < byTop.size(); ++a) {
        const QRect upper = lines[byTop[a]];
        for (qsizetype b = a + 1; b < byTop.size() && lines[byTop[b]].top() <= upper.bottom(); ++b)
            if (!upper.isEmpty() && !lines[byTop[b]].isEmpty() && pieces(upper, lines[byTop[b]]))
                group[root(byTop[b])] = root(byTop[a]);
    }
    QHash<qsizetype, QRect> whole;
    QHash<qsizetype, int> count;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        whole[root(i)] |= lines[i];
        ++count[root(i)];
    }
    QList<QRect> rows;
    for (auto it = whole.begin(); it != whole.end(); ++it)
        if (count[it.key()] > 1 && !lines.contains(it.value()) && !rows.contains(it.value()))
            rows.append(it.value());
    std::sort(rows.begin(), rows.end(), [](QRect a, QRect b) {
        return std::pair(a.top(), a.left()) < std::pair(b.top(), b.left());
    });
    return rows;
}

QList<std::pair<qsizetype, qsizetype>> wrapsOf(const QList<QRect> &lines)
{
    const auto sameRow = [](QRect a, QRect b) {
        const int both = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
        return both * 2 > std::min(a.height(), b.height());
    };
    const auto besideOn = [&](QRect line, int side) {
        return std::any_of(lines.begin(), lines.end(), [&](QRect other) {
            const int gap = side > 0 ? other.left() - line.right() : line.left() - other.right();
            return other != line && sameRow(other, line) && gap >= 0 && gap <= 2 * line.height();
        });
    };
    // Each step goes further left, so the walk ends, boxes without a pixel
    // among the lines too.
    const auto rowStartOf = [&](QRect line) {
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRect &other : lines)
                if (other != line && sameRow(other, line) && other.left() < line.left()
                    && other.right() < line.left()
                    && line.left() - other.right() <= 2 * line.height()) {
                    line = other;
                    moved = true;
                }
        }
        return line.left();
    };
    QList<std::pair<qsizetype, qsizetype>> wraps;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRect upper = lines[i];
        if (besideOn(upper, +1))
            continue;
        const int start = rowStartOf(upper);
        std::optional<qsizetype> below;
        for (qsizetype j = 0; j < lines.size(); ++j) {
            const QRect lower = lines[j];
            const int gap = lower.top() - upper.bottom();
            if (j == i || gap < -upper.height() / 2 || gap > upper.height()
                || lower.height() * 10 < upper.height() * 7
                || upper.height() * 10 < lower.height() * 7
                || std::abs(lower.left() - start) > upper.height() || besideOn(lower, -1))
                continue;
            if (!below || lower.top() < lines[*below].top())
                below = j;
        }
        if (below)
            wraps.append({i, *below});
    }
    return wraps;
}

} // namespace finder
