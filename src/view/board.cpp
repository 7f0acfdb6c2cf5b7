#include "board.h"

#include "design/design.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

Board::Board(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A press gives the board the focus, so Ctrl+Z then undoes the press
    // even where a count field had it, and the arrow keys move the view.
    setFocusPolicy(Qt::ClickFocus);
}

void Board::showDesign(const Design &design)
{
    if (m_design)
        disconnect(m_design, nullptr, this, nullptr);
    m_design = &design;
    connect(m_design, &Design::changed, this, &Board::canvasChanged);
    connect(m_design, &Design::replaced, this, &Board::showCentre);
    // Presses that change nothing are no change of the design, but they end
    // a review all the same.
    connect(this, &Board::leftPressed, this, &Board::clearOutlines);
    showCentre();
}

void Board::outline(const QList<QRect> &areas)
{
    clearOutlines();
    m_outlines = areas;
    for (const QRect &area : m_outlines)
        viewport()->update(shownOutline(area));
    if (!m_outlines.isEmpty())
        qApp->installEventFilter(this);
}

void Board::clearOutlines()
{
    if (m_outlines.isEmpty())
        return;
    qApp->removeEventFilter(this);
    for (const QRect &area : std::exchange(m_outlines, {}))
        viewport()->update(shownOutline(area));
}

// Where an outline is drawn in the view: just outside the area it marks, as
// wide on the screen at every zoom.
QRect Board::shownOutline(QRect area) const
{
    return shownRect(area).adjusted(-2, -2, 2, 2);
}

// The margin that centres a zoomed canvas smaller than the board is whole
// board pixels, so that at 100 % each canvas pixel is one board pixel.
QPointF Board::corner() const
{
    const QSizeF zoomed = QSizeF(canvasSize()) * m_zoom;
    const QSizeF board = viewport()->size();
    return QPointF(std::floor(std::max(0.0, (board.width() - zoomed.width()) / 2)),
                   std::floor(std::max(0.0, (board.height() - zoomed.height()) / 2)))
        - QPointF(offset());
}

QTransform Board::toBoard() const
{
    const QPointF at = corner();
    return QTransform(m_zoom, 0, 0, m_zoom, at.x(), at.y());
}

// The board's pixels that show part of that rectangle of the canvas.
QRect Board::shownRect(QRect canvasRect) const
{
    const QRectF shown(QPointF(canvasRect.topLeft()) * m_zoom + corner(),
                       QSizeF(canvasRect.size()) * m_zoom);
    return shown.toAlignedRect();
}

// Watches the window while outlines are shown: Escape in it ends them,
// wherever the focus is. Escape in a message box of its own, such as
// 自动打码's summary, closes that box only.
bool Board::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == window())
        clearOutlines();
    return false;
}

QSize Board::canvasSize() const
{
    return m_design ? m_design->canvas().size() : viewport()->size();
}

QPoint Board::offset() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QPointF Board::centre() const
{
    return QPointF(viewport()->width(), viewport()->height()) / 2;
}

QRect Board::view() const
{
    const QRectF shown(-corner() / m_zoom, QSizeF(viewport()->size()) / m_zoom);
    return shown.toAlignedRect() & QRect(QPoint(), canvasSize());
}

QImage Board::shownPixels() const
{
    // The board's size, centred on the view's centre, within the canvas: at
    // 100 % the view itself.
    const QSize board = viewport()->size();
    const QSize canvas = canvasSize();
    const QPointF middle = (centre() - corner()) / m_zoom;
    // Rounded as zooming to actual size about the centre rounds.
    const int left = std::clamp(int(std::floor(middle.x() - board.width() / 2.0 + 1e-9)), 0,
                                std::max(0, canvas.width() - board.width()));
    const int top = std::clamp(int(std::floor(middle.y() - board.height() / 2.0 + 1e-9)), 0,
                               std::max(0, canvas.height() - board.height()));
    return m_design->canvas().copy(QRect(QPoint(left, top), board));
}

void Board::moveView(QPoint by)
{
    scrollBy((QPointF(by) * m_zoom).toPoint());
}

void Board::scrollBy(QPoint boardPixels)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + boardPixels.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + boardPixels.y());
}

// The steps a picture tool zooms by; the zoom that fits the canvas is one
// more, below them.
constexpr double zoomSteps[] = {1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 1.5, 2, 3, 4, 6, 8};

double Board::fittingZoom() const
{
    const QSize canvas = canvasSize();
    const QSize board = viewport()->size();
    return std::min(
        {1.0, double(board.width()) / canvas.width(), double(board.height()) / canvas.height()});
}

void Board::zoomBy(int steps, QPointF about)
{
    double zoom = m_zoom;
    for (; steps > 0; --steps) {
        const double *next
            = std::upper_bound(std::begin(zoomSteps), std::end(zoomSteps), zoom + 1e-9);
        zoom = next == std::end(zoomSteps) ? zoom : *next;
    }
    for (; steps < 0; ++steps) {
        const double *below
            = std::lower_bound(std::begin(zoomSteps), std::end(zoomSteps), zoom - 1e-9);
        zoom = below == std::begin(zoomSteps) ? zoom : *(below - 1);
    }
    zoomTo(zoom, about);
}

void Board::zoomBy(int steps)
{
    zoomBy(steps, centre());
}

void Board::zoomToFit()
{
    zoomTo(fittingZoom(), centre());
}

void Board::zoomToActualSize()
{
    zoomTo(1, centre());
}

// The canvas point under `about` stays under it.
void Board::zoomTo(double zoom, QPointF about)
{
    zoom = std::clamp(zoom, fittingZoom(), zoomSteps[std::size(zoomSteps) - 1]);
    if (zoom == m_zoom || !m_design)
        return;
    const QPointF anchor = (about - corner()) / m_zoom;
    m_zoom = zoom;
    fitRanges();
    const QPointF margin = corner() + QPointF(offset());
    const QPointF scroll = anchor * m_zoom + margin - about;
    horizontalScrollBar()->setValue(int(std::floor(scroll.x() + 1e-9)));
    verticalScrollBar()->setValue(int(std::floor(scroll.y() + 1e-9)));
    viewport()->update();
}

// The bars range over the canvas, a view at a time: a page is the view, a
// step (an arrow key) a tenth of it.
void Board::fitRanges()
{
    const QSize canvas = (QSizeF(canvasSize()) * m_zoom).toSize();
    const QSize shown = viewport()->size();
    for (auto [bar, length, page] :
         {std::tuple{horizontalScrollBar(), canvas.width(), shown.width()},
          std::tuple{verticalScrollBar(), canvas.height(), shown.height()}}) {
        bar->setPageStep(page);
        bar->setSingleStep(page / 10);
        bar->setRange(0, std::max(0, length - page));
    }
}

void Board::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    fitRanges();
}

void Board::scrollContentsBy(int dx, int dy)
{
    // Qt moves what stays in view and paints what comes into view; where a
    // widget lies over the board (the hint), it paints the whole view.
    viewport()->scroll(dx, dy);
}

// A new canvas shows its centre, as a picture opens, all of it painted anew.
void Board::showCentre()
{
    clearOutlines();
    m_zoom = 1;
    m_reduced = {};
    m_reducedZoom = 0;
    fitRanges();
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum() / 2);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum() / 2);
    viewport()->update();
}

// Paints what changed where it is in view; a change made entirely out of
// sight, as an undone or redone step may be, is brought into view.
void Board::canvasChanged(QRect rect)
{
    clearOutlines();
    if (m_reducedZoom == m_zoom)
        reduce(QRectF(QPointF(rect.topLeft()) * m_zoom, QSizeF(rect.size()) * m_zoom)
                   .toAlignedRect()
                   .adjusted(-1, -1, 1, 1));
    const QRect shown = shownRect(rect) & viewport()->rect();
    if (!shown.isEmpty()) {
        viewport()->update(shown);
        return;
    }
    moveView(rect.center() - view().center());
}

void Board::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        m_dragFrom = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    const QPoint at = canvasPoint(event->position());
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        m_handFrom = m_handTo = at;
        viewport()->update(shownOutline(handCover()));
    } else if (event->button() == Qt::LeftButton) {
        m_stroking = true;
        emit leftPressed(at);
    } else if (event->button() == Qt::RightButton) {
        emit rightPressed(at);
    }
}

// At 100 % the view is exactly the canvas's pixels in device-independent
// pixels, whatever the screen's pixel ratio; zoomed, a position is scaled.
QPoint Board::canvasPoint(QPointF position) const
{
    const QPointF at = (position - corner()) / m_zoom;
    return QPoint(int(std::floor(at.x())), int(std::floor(at.y())));
}

// The rectangle a hand cover takes, corner to corner inclusive.
QRect Board::handCover() const
{
    return m_handFrom ? QRect(*m_handFrom, m_handTo).normalized() : QRect();
}

void Board::mouseMoveEvent(QMouseEvent *event)
{
    if (m_handFrom && (event->buttons() & Qt::LeftButton)) {
        const QRect before = shownOutline(handCover());
        m_handTo = canvasPoint(event->position());
        viewport()->update(QRegion(before) | shownOutline(handCover()));
        return;
    }
    if (m_stroking && (event->buttons() & Qt::LeftButton)) {
        // Past the edge, the view moves as far as the pointer is beyond it.
        const QPoint pos = event->position().toPoint();
        const QRect inside = viewport()->rect();
        scrollBy({pos.x() < 0 ? pos.x() : std::max(0, pos.x() - inside.right()),
                  pos.y() < 0 ? pos.y() : std::max(0, pos.y() - inside.bottom())});
        emit leftDragged(canvasPoint(event->position()));
        return;
    }
    if (!m_dragFrom)
        return;
    // The picture follows the pointer.
    const QPoint at = event->position().toPoint();
    scrollBy(*m_dragFrom - at);
    m_dragFrom = at;
}

void Board::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_handFrom) {
        m_handTo = canvasPoint(event->position());
        const QRect drawn = handCover() & QRect(QPoint(), canvasSize());
        viewport()->update(shownOutline(handCover()));
        m_handFrom.reset();
        if (!drawn.isEmpty())
            emit handCoverDrawn(drawn);
        return;
    }
    if (event->button() == Qt::LeftButton && m_stroking) {
        m_stroking = false;
        emit leftReleased();
        return;
    }
    if (event->button() != Qt::MiddleButton || !m_dragFrom)
        return;
    m_dragFrom.reset();
    viewport()->unsetCursor();
}

void Board::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A notch a step; a touchpad's small deltas add up to one.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            zoomBy(steps, event->position());
        event->accept();
        return;
    }
    // Pixel deltas where the device gives them (a touchpad), else a notch
    // moves three lines of 20 pixels, as scroll areas do.
    QPoint delta = event->pixelDelta();
    if (delta.isNull())
        delta = event->angleDelta() * 60 / 120;
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = delta.transposed();
    scrollBy(-delta);
    event->accept();
}

// The board's pixels, as the zoomed canvas's pixels: where the view lies in
// the canvas scaled by the zoom.
QRect Board::zoomedView() const
{
    return viewport()->rect().translated(-corner().toPoint());
}

// Paints the part of the canvas that `toTarget` maps onto `target`: only the
// canvas pixels under it are read, and one more around them for smoothing to
// mix, so the cost is the target's whatever the canvas's size.
void Board::drawCanvas(QPainter &painter, const QTransform &toTarget, QRect target) const
{
    const QRect source
        = toTarget.inverted().mapRect(QRectF(target)).toAlignedRect().adjusted(-1, -1, 1, 1)
        & m_design->canvas().rect();
    if (source.isEmpty())
        return;
    painter.setClipRect(target);
    painter.setTransform(toTarget);
    painter.drawImage(source.topLeft(), m_design->canvas(), source);
}

// Paints that part of the reduced canvas from the canvas, as the board would
// paint it straight from the canvas.
void Board::reduce(QRect zoomedRect)
{
    const QRect target = zoomedRect & m_reducedAt;
    if (target.isEmpty())
        return;
    QPainter painter(&m_reduced);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    drawCanvas(painter, QTransform(m_zoom, 0, 0, m_zoom, -m_reducedAt.left(), -m_reducedAt.top()),
               target.translated(-m_reducedAt.topLeft()));
}

void Board::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QTransform toBoard = this->toBoard();
    const QRect shownCanvas = shownRect(m_design ? m_design->canvas().rect() : QRect());
    // Zoomed out, from the reduced canvas around the view, made anew where
    // the view has left it: a burst of notches makes it once, at the paint.
    const bool reduced = m_design && m_zoom < 1;
    if (reduced && (m_reducedZoom != m_zoom || !m_reducedAt.contains(zoomedView()))) {
        const QSize board = viewport()->size();
        const QRect zoomedCanvas = shownCanvas.translated(-corner().toPoint());
        m_reducedAt
            = zoomedView().adjusted(-board.width(), -board.height(), board.width(), board.height())
            & zoomedCanvas;
        m_reducedZoom = m_zoom;
        m_reduced = QImage(m_reducedAt.size(), QImage::Format_RGB32);
        m_reduced.fill(Qt::white);
        reduce(m_reducedAt);
    } else if (!reduced && !m_reduced.isNull()) {
        m_reduced = {};
        m_reducedZoom = 0;
    }
    // Zoomed in or at 100 %, straight from the canvas, each canvas pixel a
    // square of board pixels. Presses that come before a paint leave
    // several rectangles to paint.
    // Each is clipped to on its own: a clip of several rectangles would take
    // Qt's slow path, pixel span by pixel span.
    for (const QRect &dirty : event->region()) {
        painter.resetTransform();
        painter.setClipRect(dirty);
        // Where the canvas does not reach, the board is white.
        if (!shownCanvas.contains(dirty))
            painter.fillRect(dirty, Qt::white);
        if (reduced) {
            const QPoint at = corner().toPoint() + m_reducedAt.topLeft();
            painter.drawImage(dirty.topLeft(), m_reduced, dirty.translated(-at));
            continue;
        }
        if (m_design)
            drawCanvas(painter, toBoard, dirty);
    }
    // Outlines in white and red, to be seen on any picture, over the picture
    // only; a hand cover being drawn the same.
    QList<QRect> outlined = m_outlines;
    if (m_handFrom)
        outlined.append(handCover());
    if (outlined.isEmpty())
        return;
    painter.resetTransform();
    painter.setClipRegion(event->region() & shownRect(m_design->pictureArea()));
    for (const QRect &area : outlined) {
        const QRect shown = shownOutline(area).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRect(shown);
        painter.setPen(QPen(QColor(230, 20, 60), 2, Qt::DashLine));
        painter.drawRect(shown);
    }
}
