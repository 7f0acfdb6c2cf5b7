#include "board.h"

#include "design/design.h"

#include <QApplication>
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

// Where an outline is drawn in the view: just outside the area it marks.
QRect Board::shownOutline(QRect area) const
{
    return area.translated(-offset()).adjusted(-2, -2, 2, 2);
}

// Watches the window while outlines are shown: whatever the user does in it
// next ends them. A message box of its own, such as 自动打码's summary, does
// not.
bool Board::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == window())
            clearOutlines();
        break;
    default:
        break;
    }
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

QRect Board::view() const
{
    return {offset(), viewport()->size()};
}

QImage Board::shownPixels() const
{
    return m_design->canvas().copy(view());
}

void Board::moveView(QPoint by)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + by.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + by.y());
}

// The bars range over the canvas, a view at a time: a page is the view, a
// step (an arrow key) a tenth of it.
void Board::fitRanges()
{
    const QSize canvas = canvasSize();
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
    clearOutlines();
    // Qt moves what stays in view and paints what comes into view; where a
    // widget lies over the board (the hint), it paints the whole view.
    viewport()->scroll(dx, dy);
}

// A new canvas shows its centre, as a picture opens, all of it painted anew.
void Board::showCentre()
{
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
    fitRanges();
    const QRect shown = rect.translated(-offset()) & viewport()->rect();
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
    if (event->button() == Qt::LeftButton) {
        m_stroking = true;
        emit leftPressed(at);
    } else if (event->button() == Qt::RightButton) {
        emit rightPressed(at);
    }
}

// The view is exactly the canvas's pixels in device-independent pixels,
// whatever the screen's pixel ratio, so a position is a canvas pixel.
QPoint Board::canvasPoint(QPointF position) const
{
    return QPoint(int(std::floor(position.x())), int(std::floor(position.y()))) + offset();
}

void Board::mouseMoveEvent(QMouseEvent *event)
{
    if (m_stroking && (event->buttons() & Qt::LeftButton)) {
        // Past the edge, the view moves as far as the pointer is beyond it.
        const QPoint pos = event->position().toPoint();
        const QRect inside = viewport()->rect();
        moveView({pos.x() < 0 ? pos.x() : std::max(0, pos.x() - inside.right()),
                  pos.y() < 0 ? pos.y() : std::max(0, pos.y() - inside.bottom())});
        emit leftDragged(canvasPoint(event->position()));
        return;
    }
    if (!m_dragFrom)
        return;
    // The picture follows the pointer.
    const QPoint at = event->position().toPoint();
    moveView(*m_dragFrom - at);
    m_dragFrom = at;
}

void Board::mouseReleaseEvent(QMouseEvent *event)
{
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
    // Pixel deltas where the device gives them (a touchpad), else a notch
    // moves three lines of 20 pixels, as scroll areas do.
    QPoint delta = event->pixelDelta();
    if (delta.isNull())
        delta = event->angleDelta() * 60 / 120;
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = delta.transposed();
    moveView(-delta);
    event->accept();
}

void Board::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // Presses that come before a paint leave several rectangles to paint.
    // Each is clipped to on its own: a clip of several rectangles would take
    // Qt's slow path, pixel span by pixel span.
    for (const QRect &dirty : event->region()) {
        painter.setClipRect(dirty);
        // Where the canvas does not reach, the board is white.
        if (!m_design || !m_design->canvas().rect().contains(dirty.translated(offset())))
            painter.fillRect(dirty, Qt::white);
        if (m_design)
            painter.drawImage(dirty, m_design->canvas(), dirty.translated(offset()));
    }
    // Outlines in white and red, to be seen on any picture.
    if (m_outlines.isEmpty())
        return;
    painter.setClipRegion(event->region());
    for (const QRect &area : m_outlines) {
        const QRect shown = shownOutline(area).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRect(shown);
        painter.setPen(QPen(QColor(230, 20, 60), 2, Qt::DashLine));
        painter.drawRect(shown);
    }
}
