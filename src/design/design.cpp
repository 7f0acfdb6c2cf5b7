#include "design.h"

#include "steps.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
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

qint64 Design::Kept::bytes() const
{
    qint64 bytes = stepOverhead;
    for (const Part &part : parts)
        bytes += part.pixels.sizeInBytes();
    if (whole)
        bytes += whole->first.sizeInBytes();
    return bytes;
}

Design::Design(QSize smallestCanvas, QObject *parent)
    : QObject(parent)
    , m_smallestCanvas(smallestCanvas)
    , m_canvas(pictureCanvas({}))
{ }

bool Design::isLarge() const
{
    return m_canvas.width() > m_smallestCanvas.width()
        || m_canvas.height() > m_smallestCanvas.height();
}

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
    cover({{at, counts}});
}

void Design::cover(const QList<mosaic::Block> &blocks)
{
    // Each block as the brush reports it, with what it painted over. Cells
    // already there, or on a plain colour, change nothing: such a block is
    // not kept, and presses that change nothing are no step, so that undo
    // never seems to do nothing.
    auto kept = std::make_shared<Kept>();
    QRect area;
    for (const mosaic::Block &block : blocks) {
        QImage before;
        const QRect painted = mosaic::paintMosaic(m_canvas, block, &before);
        if (!painted.isEmpty() && before != m_canvas.copy(painted)) {
            kept->parts.append({painted.topLeft(), std::move(before)});
            area |= painted;
        }
    }
    if (kept->parts.isEmpty())
        return;
    emit changed(area);
    push(std::move(kept));
}

void Design::setPicture(const QImage &picture, const Origin &origin)
{
    replaceCanvas(pictureCanvas(picture), origin);
}

void Design::clearPicture()
{
    replaceCanvas(pictureCanvas({}), m_origin);
}

// The old canvas goes into the step whole: images share their pixels, so
// this copies nothing.
void Design::replaceCanvas(QImage canvas, Origin origin)
{
    auto kept = std::make_shared<Kept>();
    kept->whole = {std::move(canvas), std::move(origin)};
    exchange(*kept);
    push(std::move(kept));
}

void Design::exchange(Kept &kept)
{
    if (kept.whole) {
        const QRect before = m_canvas.rect();
        std::swap(m_canvas, kept.whole->first);
        std::swap(m_origin, kept.whole->second);
        emit changed(m_canvas.rect().united(before));
        emit replaced();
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

QImage Design::pictureCanvas(const QImage &picture) const
{
    QSize size = m_smallestCanvas.expandedTo(picture.size());
    if (qint64(size.width()) * size.height() * 4 > canvasByteBound)
        size = m_smallestCanvas;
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

void Design::push(std::shared_ptr<Kept> kept)
{
    // Pushing drops the steps that were undone; they take their bytes along.
    for (int i = m_history.index(); i < m_history.count(); ++i)
        count(*static_cast<const Step *>(m_history.command(i))->kept(), -1);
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
        std::shared_ptr<Kept> kept = static_cast<const Step *>(m_history.command(i))->kept();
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
}
