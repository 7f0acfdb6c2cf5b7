#include "design.h"

#include <QPainter>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// What a step costs beyond its pixels: the command, the image's header and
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

// One step of the history. It keeps one image: the pixels its rectangle
// shows on the other side of the step (or the whole other canvas), and swaps
// it with the canvas on undo and redo. A step is made once the canvas shows
// its result, so its first redo does nothing.
class CanvasStep : public QUndoCommand {
public:
    struct Kept {
        QPoint at;
        QImage pixels;
        bool wholeCanvas = false;
    };

    CanvasStep(Design &design, Kept kept)
        : m_design(design)
        , m_kept(std::move(kept))
    { }

    qint64 bytes() const { return m_kept.pixels.sizeInBytes() + stepOverhead; }
    bool keepsWholeCanvas() const { return m_kept.wholeCanvas; }
    Kept takeKept() { return std::move(m_kept); }

    void redo() override
    {
        if (!m_shown)
            emit m_design.revisited(swap());
        m_shown = true;
    }
    void undo() override
    {
        emit m_design.revisited(swap());
        m_shown = false;
    }

private:
    QRect swap()
    {
        QImage &canvas = m_design.m_canvas;
        QRect changed;
        if (m_kept.wholeCanvas) {
            changed = canvas.rect().united(m_kept.pixels.rect());
            std::swap(canvas, m_kept.pixels);
        } else {
            changed = QRect(m_kept.at, m_kept.pixels.size());
            QImage shown = canvas.copy(changed);
            putPixels(canvas, m_kept.pixels, m_kept.at);
            m_kept.pixels = std::move(shown);
        }
        emit m_design.changed(changed);
        if (m_kept.wholeCanvas)
            emit m_design.replaced();
        return changed;
    }

    Design &m_design;
    Kept m_kept;
    bool m_shown = true;
};

Design::Design(QSize boardSize, QObject *parent)
    : QObject(parent)
    , m_boardSize(boardSize)
    , m_canvas(pictureCanvas({}))
{ }

void Design::begin(const QImage &picture, const Origin &origin)
{
    m_history.clear();
    m_bytesKept = m_canvasBytesKept = 0;
    const QRect before = m_canvas.rect();
    m_canvas = pictureCanvas(picture);
    m_origin = origin;
    emit changed(m_canvas.rect().united(before));
    emit replaced();
}

void Design::press(QPoint at, mosaic::Counts counts)
{
    pressAll({{at, counts}});
}

void Design::pressAll(const QList<std::pair<QPoint, mosaic::Counts>> &presses)
{
    // Each block as the brush reports it, with what it painted over.
    QList<std::pair<QRect, QImage>> blocks;
    QRect area;
    for (const auto &[at, counts] : presses) {
        QImage before;
        const QRect painted = mosaic::paintMosaic(m_canvas, at, counts, &before);
        if (!painted.isEmpty()) {
            blocks.append({painted, std::move(before)});
            area |= painted;
        }
    }
    if (area.isEmpty())
        return;
    // The step keeps the smallest rectangle holding every block, as it was:
    // the blocks put back over it, the first last.
    QImage before = blocks.size() == 1 ? blocks[0].second : m_canvas.copy(area);
    if (blocks.size() > 1)
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            putPixels(before, it->second, it->first.topLeft() - area.topLeft());
    // Cells already there, or on a plain colour, change nothing: such a
    // press is no step, so that undo never seems to do nothing.
    if (before == m_canvas.copy(area))
        return;
    emit changed(area);
    push(new CanvasStep(*this, {area.topLeft(), std::move(before)}));
}

void Design::setPicture(const QImage &picture, const Origin &origin)
{
    m_origin = origin;
    replaceCanvas(pictureCanvas(picture));
}

void Design::clearPicture()
{
    replaceCanvas(pictureCanvas({}));
}

// The old canvas goes into the step whole: images share their pixels, so
// this copies nothing.
void Design::replaceCanvas(QImage canvas)
{
    QImage before = std::exchange(m_canvas, std::move(canvas));
    emit changed(m_canvas.rect().united(before.rect()));
    emit replaced();
    push(new CanvasStep(*this, {{}, std::move(before), true}));
}

QImage Design::pictureCanvas(const QImage &picture) const
{
    QSize size = m_boardSize.expandedTo(picture.size());
    if (qint64(size.width()) * size.height() * 4 > canvasByteBound)
        size = m_boardSize;
    // An opaque picture that fills the canvas is the canvas: a photo is not
    // copied once more.
    if (picture.size() == size && picture.format() == QImage::Format_RGB32)
        return picture;
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    if (!picture.isNull()) {
        // Centred at its own size, never scaled; the painter crops what overhangs.
        const QPoint topLeft((canvas.width() - picture.width()) / 2,
                             (canvas.height() - picture.height()) / 2);
        QPainter painter(&canvas);
        painter.drawImage(topLeft, picture);
    }
    return canvas;
}

void Design::push(CanvasStep *step)
{
    // Pushing drops the steps that were undone; they take their bytes along.
    for (int i = m_history.index(); i < m_history.count(); ++i)
        count(static_cast<const CanvasStep *>(m_history.command(i)), -1);
    count(step, +1);
    m_history.push(step);
    if (m_bytesKept > byteBound || m_canvasBytesKept > canvasByteBound)
        trim();
}

void Design::count(const CanvasStep *step, int sign)
{
    (step->keepsWholeCanvas() ? m_canvasBytesKept : m_bytesKept) += sign * step->bytes();
}

// QUndoStack cannot drop its oldest steps, so the newest ones are taken out
// and pushed again without the rest, down to three quarters of the bounds so
// that this is rare. They come back as done: pushing runs none of them again.
void Design::trim()
{
    std::vector<CanvasStep::Kept> kept;
    m_bytesKept = m_canvasBytesKept = 0;
    for (int i = m_history.count() - 1; i >= 0; --i) {
        auto *step
            = const_cast<CanvasStep *>(static_cast<const CanvasStep *>(m_history.command(i)));
        count(step, +1);
        if (!kept.empty()
            && (m_bytesKept > byteBound * 3 / 4 || m_canvasBytesKept > canvasByteBound * 3 / 4)) {
            count(step, -1);
            break;
        }
        kept.push_back(step->takeKept());
    }
    m_history.clear();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        m_history.push(new CanvasStep(*this, std::move(*it)));
}
