#include "design.h"

#include <QAction>
#include <QPainter>
#include <QRegion>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace {

// What a step costs beyond its pixels: the command, the images' headers and
// what the allocator adds to each, measured at about 350 bytes, counted
// generously so that many tiny steps keep the bound too.
constexpr qint64 stepOverhead = 1024;

// Copies `pixels` into `canvas` with their top-left corner at `at`.
void putPixels(QImage &canvas, const QImage &pixels, QPoint at)
{
    const std::size_t lineBytes = std::size_t(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(canvas.scanLine(at.y() + y) + std::size_t(at.x()) * 4, pixels.constScanLine(y),
                    lineBytes);
}

} // namespace

// One step of the history. It keeps what the design gave it and hands it
// back to the design to undo or redo. A step is made once the canvas shows
// its result, so its first redo does nothing.
class Design::Step : public QUndoCommand {
public:
    Step(Design &design, std::shared_ptr<Kept> kept)
        : m_design(design)
        , m_kept(std::move(kept))
    { }

    // Shared, so that the history can be pushed again without copying it.
    const std::shared_ptr<Kept> &kept() const { return m_kept; }

    void undo() override
    {
        m_design.exchange(*m_kept);
        m_done = false;
    }
    void redo() override
    {
        if (!m_done)
            m_design.exchange(*m_kept);
        m_done = true;
    }

private:
    Design &m_design;
    std::shared_ptr<Kept> m_kept;
    bool m_done = true;
};

qint64 Design::Kept::bytes() const
{
    qint64 bytes = stepOverhead;
    for (const Part &part : parts)
        bytes += part.pixels.sizeInBytes();
    if (whole)
        bytes += whole->canvas.sizeInBytes();
    return bytes;
}

Design::Design(QSize smallestCanvas, QObject *parent)
    : QObject(parent)
    , m_smallestCanvas(smallestCanvas)
{
    Kept::Whole blank = pictureCanvas({}, {});
    m_canvas = std::move(blank.canvas);
    m_pictureArea = blank.pictureArea;
}

bool Design::isLarge() const
{
    return m_canvas.width() > m_smallestCanvas.width()
        || m_canvas.height() > m_smallestCanvas.height();
}

void Design::undo()
{
    m_history.undo();
}

void Design::redo()
{
    m_history.redo();
}

QAction *Design::createUndoAction(QObject *parent)
{
    return m_history.createUndoAction(parent);
}

QAction *Design::createRedoAction(QObject *parent)
{
    return m_history.createRedoAction(parent);
}

// Every command on the stack is a step of this design's: nothing else can
// push one.
const Design::Kept &Design::keptAt(int index) const
{
    return *sharedKeptAt(index);
}

std::shared_ptr<Design::Kept> Design::sharedKeptAt(int index) const
{
    const QUndoCommand *command = m_history.command(index);
    Q_ASSERT(dynamic_cast<const Step *>(command));
    return static_cast<const Step *>(command)->kept();
}

void Design::begin(const QImage &picture, const Origin &origin)
{
    m_history.clear();
    m_bytesKept = m_canvasBytesKept = 0;
    Kept::Whole whole = pictureCanvas(picture, origin);
    m_canvas = std::move(whole.canvas);
    m_origin = std::move(whole.origin);
    m_pictureArea = whole.pictureArea;
    emit replaced(m_canvas.size());
}

// A stroke under way: its grid (the press point, the counts), which of the
// grid's cells it has painted, and what its step keeps.
struct Design::Stroke {
    QPoint pressedAt;
    mosaic::Counts counts;
    QPoint lastBlock;
    QPoint last;
    int columns = 0, rows = 0; // the grid's cells that start inside the canvas
    QPoint firstCell; // the grid's cell that starts nearest the canvas's corner
    // By row of cells, only the rows the stroke has reached: a press costs
    // nothing for the rows of the canvas it does not touch.
    std::unordered_map<int, std::vector<bool>> painted;
    std::shared_ptr<Kept> kept = std::make_shared<Kept>();
    bool pushed = false;
};

Design::~Design() = default;

void Design::press(QPoint at, mosaic::Counts counts)
{
    constexpr int cell = mosaic::cellSize;
    m_stroke = std::make_unique<Stroke>();
    m_stroke->pressedAt = m_stroke->lastBlock = m_stroke->last = at;
    m_stroke->counts = counts;
    // Cells start at the press point plus whole cells; those that start off
    // the canvas paint nothing, as a press's do not.
    const auto first = [](int at) { return at >= 0 ? at % cell : (at % cell + cell) % cell; };
    m_stroke->firstCell = {first(at.x()), first(at.y())};
    m_stroke->columns = std::max(0, (m_canvas.width() - m_stroke->firstCell.x() + cell - 1) / cell);
    m_stroke->rows = std::max(0, (m_canvas.height() - m_stroke->firstCell.y() + cell - 1) / cell);
    paintInStroke(at);
}

void Design::strokeTo(QPoint at)
{
    if (!strokeGoesOn())
        return endStroke();
    // Every pixel the path passes through, however far apart the pointer's
    // reports are: the line between them, a quarter of a pixel at a time.
    const QPoint from = m_stroke->last;
    const int steps = 4 * std::max(std::abs(at.x() - from.x()), std::abs(at.y() - from.y()));
    const auto onGrid = [](double p, int pressed) {
        const int pixel = int(std::floor(p + 1e-9));
        return pressed
            + int(std::floor((pixel - pressed) / double(mosaic::cellSize))) * mosaic::cellSize;
    };
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        const QPoint block(onGrid(from.x() + (at.x() - from.x()) * t, m_stroke->pressedAt.x()),
                           onGrid(from.y() + (at.y() - from.y()) * t, m_stroke->pressedAt.y()));
        if (block != m_stroke->lastBlock) {
            m_stroke->lastBlock = block;
            paintInStroke(block);
        }
    }
    m_stroke->last = at;
}

void Design::endStroke()
{
    m_stroke.reset();
}

// The stroke's step is the newest, and done: an undo or another step
// ends it.
bool Design::strokeGoesOn() const
{
    if (!m_stroke)
        return false;
    if (!m_stroke->pushed)
        return true;
    return m_history.index() == m_history.count() && m_history.count() > 0
        && &keptAt(m_history.count() - 1) == m_stroke->kept.get();
}

// Paints the block at that grid point, but for the cells the stroke has
// painted already: row by row of cells, each run of new ones at once.
void Design::paintInStroke(QPoint blockAt)
{
    constexpr int cell = mosaic::cellSize;
    Stroke &stroke = *m_stroke;
    const auto column = [&](int x) { return (x - stroke.firstCell.x()) / cell; };
    const auto row = [&](int y) { return (y - stroke.firstCell.y()) / cell; };
    const auto clamped = [](std::int64_t first, std::int64_t count, int end) {
        return std::pair(int(std::clamp<std::int64_t>(first, 0, end)),
                         int(std::clamp<std::int64_t>(first + count, 0, end)));
    };
    const std::pair<int, int> across
        = clamped(column(blockAt.x()), stroke.counts.across, stroke.columns);
    const std::pair<int, int> down = clamped(row(blockAt.y()), stroke.counts.down, stroke.rows);
    const int left = across.first, right = across.second;
    const int top = down.first, bottom = down.second;
    if (left >= right || top >= bottom) // no cell at all: counts of 0 or less
        return;
    const qsizetype before = stroke.kept->parts.size();
    QRect area;
    const auto paint = [&](int c, int r, int cells, int rows) {
        paintKept(*stroke.kept, {stroke.firstCell + QPoint(c, r) * cell, {cells, rows}}, area);
    };
    // Rows of cells that are all new go at once, as one press's block.
    int newRows = top;
    const auto paintNewRows = [&](int end) {
        if (end > newRows)
            paint(left, newRows, right - left, end - newRows);
    };
    for (int r = top; r < bottom; ++r) {
        std::vector<bool> &painted = stroke.painted[r];
        if (painted.empty())
            painted.resize(std::size_t(stroke.columns));
        const auto from = painted.begin();
        if (std::find(from + left, from + right, true) == from + right) {
            std::fill(from + left, from + right, true);
            continue;
        }
        paintNewRows(r);
        newRows = r + 1;
        for (int c = left; c < right;) {
            if (painted[std::size_t(c)]) {
                ++c;
                continue;
            }
            const int end = int(std::find(from + c, from + right, true) - from);
            std::fill(from + c, from + end, true);
            paint(c, r, end - c, 1);
            c = end;
        }
    }
    paintNewRows(bottom);
    if (stroke.kept->parts.size() == before)
        return;
    emit changed(area);
    if (!stroke.pushed) {
        stroke.pushed = true;
        push(stroke.kept);
        return;
    }
    qint64 bytes = 0;
    for (qsizetype i = before; i < stroke.kept->parts.size(); ++i)
        bytes += stroke.kept->parts[i].pixels.sizeInBytes();
    m_bytesKept += bytes;
    if (m_bytesKept > byteBound)
        trim();
}

// Paints the block as the brush reports it and keeps what it painted over,
// unless it changed nothing.
void Design::paintKept(Kept &kept, const mosaic::Block &block, QRect &area)
{
    QImage before;
    const QRect painted = mosaic::paintMosaic(m_canvas, block, &before);
    if (!painted.isEmpty() && before != m_canvas.copy(painted)) {
        kept.parts.append({painted.topLeft(), std::move(before)});
        area |= painted;
    }
}

void Design::cover(const QList<mosaic::Block> &blocks, QRect clip)
{
    // They cover the picture, never the board's margin around it: the brush
    // paints a view of the canvas that holds the picture alone.
    const QRect picture = clip.isNull() ? m_pictureArea : clip & m_pictureArea;
    if (blocks.isEmpty() || picture.isEmpty())
        return;
    const auto inPicture = [&](const mosaic::Block &block) {
        return mosaic::Block{block.at - picture.topLeft(), block.counts, block.cell};
    };
    // Covers that overlap are painted as one: the step keeps what the area
    // they cover together showed before, once.
    QRegion covered;
    for (const mosaic::Block &block : blocks)
        covered
            += mosaic::blockArea(picture.size(), inPicture(block)).translated(picture.topLeft());
    auto kept = std::make_shared<Kept>();
    for (const QRect &rect : covered)
        kept->parts.append({rect.topLeft(), m_canvas.copy(rect)});
    uchar *const corner = m_canvas.bits() + qsizetype(picture.top()) * m_canvas.bytesPerLine()
        + qsizetype(picture.left()) * 4;
    QImage view(corner, picture.width(), picture.height(), m_canvas.bytesPerLine(),
                m_canvas.format());
    for (const mosaic::Block &block : blocks)
        mosaic::paintMosaic(view, inPicture(block));
    // Cells already there, or on a plain colour, change nothing: such parts
    // are not kept, and covers that change nothing are no step, so that undo
    // never seems to do nothing.
    QRect area;
    kept->parts.removeIf([&](const Kept::Part &part) {
        const QRect rect(part.at, part.pixels.size());
        if (part.pixels == m_canvas.copy(rect))
            return true;
        area |= rect;
        return false;
    });
    if (kept->parts.isEmpty())
        return;
    emit changed(area);
    push(std::move(kept));
}

void Design::setPicture(const QImage &picture, const Origin &origin)
{
    replaceCanvas(pictureCanvas(picture, origin));
}

void Design::clearPicture()
{
    replaceCanvas(pictureCanvas({}, m_origin));
}

// The old canvas goes into the step whole: images share their pixels, so
// this copies nothing.
void Design::replaceCanvas(Kept::Whole whole)
{
    auto kept = std::make_shared<Kept>();
    kept->whole = std::move(whole);
    exchange(*kept);
    push(std::move(kept));
}

void Design::exchange(Kept &kept)
{
    if (kept.whole) {
        std::swap(m_canvas, kept.whole->canvas);
        std::swap(m_origin, kept.whole->origin);
        std::swap(m_pictureArea, kept.whole->pictureArea);
        emit replaced(m_canvas.size());
        return;
    }
    // Parts are put back from the last painted to the first, each over what
    // the later ones left; then their order is turned round, so the next
    // exchange goes the other way, first to last.
    QRect area;
    for (auto part = kept.parts.rbegin(); part != kept.parts.rend(); ++part) {
        const QRect rect(part->at, part->pixels.size());
        QImage shown = m_canvas.copy(rect);
        putPixels(m_canvas, part->pixels, part->at);
        part->pixels = std::move(shown);
        area |= rect;
    }
    std::reverse(kept.parts.begin(), kept.parts.end());
    emit changed(area);
}

Design::Kept::Whole Design::pictureCanvas(const QImage &picture, Origin origin) const
{
    QSize size = m_smallestCanvas.expandedTo(picture.size());
    if (qint64(size.width()) * size.height() * 4 > canvasByteBound)
        size = m_smallestCanvas;
    // Centred at its own size, never scaled; what overhangs is cropped.
    const QPoint topLeft((size.width() - picture.width()) / 2,
                         (size.height() - picture.height()) / 2);
    const QRect area = picture.isNull() ? QRect(QPoint(), size)
                                        : QRect(topLeft, picture.size()) & QRect(QPoint(), size);
    // An opaque picture that fills the canvas is the canvas: a photo is not
    // copied once more.
    if (picture.size() == size && picture.format() == QImage::Format_RGB32)
        return {picture, std::move(origin), area};
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    if (!picture.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(topLeft, picture);
    }
    return {std::move(canvas), std::move(origin), area};
}

void Design::push(std::shared_ptr<Kept> kept)
{
    // Pushing drops the steps that were undone; they take their bytes along.
    for (int i = m_history.index(); i < m_history.count(); ++i)
        count(keptAt(i), -1);
    count(*kept, +1);
    m_history.push(new Step(*this, std::move(kept)));
    if (m_bytesKept > byteBound || m_canvasBytesKept > canvasByteBound)
        trim();
}

void Design::count(const Kept &kept, int sign)
{
    (kept.whole ? m_canvasBytesKept : m_bytesKept) += sign * kept.bytes();
}

// QUndoStack cannot drop its oldest steps, so the newest ones are pushed
// again without the rest, sharing what they keep, down to three quarters of
// the bounds so that this is rare. They come back as done: pushing runs none
// of them again.
void Design::trim()
{
    QList<std::shared_ptr<Kept>> newest;
    m_bytesKept = m_canvasBytesKept = 0;
    for (int i = m_history.count() - 1; i >= 0; --i) {
        std::shared_ptr<Kept> kept = sharedKeptAt(i);
        count(*kept, +1);
        if (!newest.isEmpty()
            && (m_bytesKept > byteBound * 3 / 4 || m_canvasBytesKept > canvasByteBound * 3 / 4)) {
            count(*kept, -1);
            break;
        }
        newest.prepend(std::move(kept));
    }
    m_history.clear();
    for (std::shared_ptr<Kept> &kept : newest)
        m_history.push(new Step(*this, std::move(kept)));
    // The newest step always stays; beyond it, the history keeps its bounds.
    Q_ASSERT(m_history.count() >= 1);
    Q_ASSERT(m_history.count() == 1
             || (m_bytesKept <= byteBound && m_canvasBytesKept <= canvasByteBound));
}
