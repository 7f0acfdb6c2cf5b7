#include "board.h"

#include "design.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

// A thin bar beside the board: where the view lies along the canvas.
class PositionMark : public QWidget {
public:
    PositionMark(Qt::Orientation orientation, QWidget *parent)
        : QWidget(parent)
        , m_orientation(orientation)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Painted opaque, in solid colours: what lies beneath is not painted
        // again on every move, and a translucent fill of a tall bar would take
        // Qt's slow path.
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }
    // The view's extent along the canvas, as fractions of its length.
    void showExtent(double start, double end)
    {
        if (isVisible() && start == m_start && end == m_end)
            return;
        m_start = start;
        m_end = end;
        setVisible(true);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A shade darker than the margin it lies in.
        const QColor margin = parentWidget()->palette().color(parentWidget()->backgroundRole());
        painter.fillRect(rect(), margin.darker(113));
        const bool across = m_orientation == Qt::Horizontal;
        const int length = across ? width() : height();
        const int from = int(std::floor(m_start * length));
        const int to = std::max(from + 4, int(std::ceil(m_end * length)));
        painter.fillRect(across ? QRect(from, 0, to - from, height())
                                : QRect(0, from, width(), to - from),
                         QColor(0x60, 0x60, 0x60));
    }

private:
    Qt::Orientation m_orientation;
    double m_start = 0;
    double m_end = 1;
};

namespace {

constexpr int markThickness = 3;
constexpr int markGap = 1;

} // namespace

Board::Board(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(imageSize);
    // A press gives the board the focus, so Ctrl+Z then undoes the press
    // even where a count field had it, and the arrow keys move the view.
    setFocusPolicy(Qt::ClickFocus);
    if (parent) {
        m_acrossMark = new PositionMark(Qt::Horizontal, parent);
        m_downMark = new PositionMark(Qt::Vertical, parent);
    }
}

void Board::showDesign(const Design &design)
{
    if (m_design)
        disconnect(m_design, nullptr, this, nullptr);
    m_design = &design;
    connect(m_design, &Design::changed, this, &Board::canvasChanged);
    connect(m_design, &Design::replaced, this, &Board::showCentre);
    connect(m_design, &Design::revisited, this, &Board::reveal);
    showCentre();
}

QSize Board::canvasSize() const
{
    return m_design ? m_design->canvas().size() : imageSize;
}

QImage Board::shownPixels() const
{
    return m_design->canvas().copy(view());
}

void Board::moveView(QPoint by)
{
    setViewOffset(m_viewOffset + by);
}

void Board::setViewOffset(QPoint offset)
{
    offset = withinCanvas(offset);
    const QPoint by = offset - m_viewOffset;
    m_viewOffset = offset;
    if (!by.isNull())
        scrollView(by);
    placeMarks();
}

QPoint Board::withinCanvas(QPoint offset) const
{
    const QSize canvas = canvasSize();
    return {std::clamp(offset.x(), 0, std::max(0, canvas.width() - imageSize.width())),
            std::clamp(offset.y(), 0, std::max(0, canvas.height() - imageSize.height()))};
}

// The marks lie in the margins of the board's group box, off the board.
void Board::placeMarks()
{
    const QSize canvas = canvasSize();
    const QRect board = geometry();
    if (m_acrossMark) {
        if (canvas.width() > imageSize.width()) {
            m_acrossMark->setGeometry(board.left(), board.bottom() + 1 + markGap, board.width(),
                                      markThickness);
            m_acrossMark->showExtent(double(m_viewOffset.x()) / canvas.width(),
                                     double(m_viewOffset.x() + imageSize.width()) / canvas.width());
        } else {
            m_acrossMark->hide();
        }
    }
    if (m_downMark) {
        if (canvas.height() > imageSize.height()) {
            m_downMark->setGeometry(board.right() + 1 + markGap, board.top(), markThickness,
                                    board.height());
            m_downMark->showExtent(double(m_viewOffset.y()) / canvas.height(),
                                   double(m_viewOffset.y() + imageSize.height()) / canvas.height());
        } else {
            m_downMark->hide();
        }
    }
}

// What stays in view moves within the window's image, and only what comes
// into view is painted, as scroll areas do. Qt moves nothing that a widget
// lies over (the hint along the board's bottom), so the rows from the first
// one covered down are painted anew.
void Board::scrollView(QPoint by)
{
    QRect uncovered = rect();
    for (const QWidget *level = this; !level->isWindow(); level = level->parentWidget()) {
        const QWidget *parent = level->parentWidget();
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(level) + 1; i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings[i]);
            if (!above || !above->isVisible() || above->isWindow())
                continue;
            const QRect over = QRect(mapFrom(parent, above->pos()), above->size()) & rect();
            if (!over.isEmpty())
                uncovered.setBottom(std::min(uncovered.bottom(), over.top() - 1));
        }
    }
    scroll(-by.x(), -by.y(), uncovered);
    update(QRect(0, uncovered.bottom() + 1, width(), height() - uncovered.bottom() - 1));
}

// A new canvas shows its centre, as a picture opens, all of it painted anew:
// nothing of the old one is moved into place.
void Board::showCentre()
{
    const QSize canvas = canvasSize();
    m_viewOffset = withinCanvas(
        {(canvas.width() - imageSize.width()) / 2, (canvas.height() - imageSize.height()) / 2});
    placeMarks();
    update();
}

void Board::canvasChanged(QRect rect)
{
    const QRect shown = rect.translated(-m_viewOffset) & this->rect();
    if (!shown.isEmpty())
        update(shown);
}

// Brings an undone or redone step into view when none of it is shown.
void Board::reveal(QRect rect)
{
    if (rect.intersects(view()))
        return;
    setViewOffset(rect.center() - QPoint(imageSize.width() / 2, imageSize.height() / 2));
}

void Board::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        m_dragFrom = event->position().toPoint();
        m_cursorBeforeDrag = cursor();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    // The widget is exactly the board's size in device-independent pixels,
    // whatever the screen's pixel ratio, so a position is a canvas pixel.
    const QPointF pos = event->position();
    const QPoint at = QPoint(int(std::floor(pos.x())), int(std::floor(pos.y()))) + m_viewOffset;
    if (event->button() == Qt::LeftButton)
        emit leftPressed(at);
    else if (event->button() == Qt::RightButton)
        emit rightPressed(at);
}

void Board::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom)
        return;
    // The picture follows the pointer.
    const QPoint at = event->position().toPoint();
    moveView(*m_dragFrom - at);
    m_dragFrom = at;
}

void Board::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::MiddleButton || !m_dragFrom)
        return;
    m_dragFrom.reset();
    setCursor(m_cursorBeforeDrag);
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

void Board::keyPressEvent(QKeyEvent *event)
{
    const int across = imageSize.width() / 10;
    const int down = imageSize.height() / 10;
    switch (event->key()) {
    case Qt::Key_Left:
        return moveView({-across, 0});
    case Qt::Key_Right:
        return moveView({across, 0});
    case Qt::Key_Up:
        return moveView({0, -down});
    case Qt::Key_Down:
        return moveView({0, down});
    case Qt::Key_PageUp:
        return moveView({0, -imageSize.height()});
    case Qt::Key_PageDown:
        return moveView({0, imageSize.height()});
    default:
        QWidget::keyPressEvent(event);
    }
}

void Board::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Presses that come before a paint leave several rectangles to paint.
    // Each is clipped to on its own: a clip of several rectangles would take
    // Qt's slow path, pixel span by pixel span.
    for (const QRect &dirty : event->region()) {
        painter.setClipRect(dirty);
        // Where the canvas does not reach, the board is white.
        if (!m_design || !m_design->canvas().rect().contains(dirty.translated(m_viewOffset)))
            painter.fillRect(dirty, Qt::white);
        if (m_design)
            painter.drawImage(dirty, m_design->canvas(), dirty.translated(m_viewOffset));
    }
}
