#include "board.h"

#include "design.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

Board::Board(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(imageSize);
    // A press gives the board the focus, so Ctrl+Z then undoes the press
    // even where a count field had it.
    setFocusPolicy(Qt::ClickFocus);
}

void Board::showDesign(const Design &design)
{
    if (m_design)
        disconnect(m_design, nullptr, this, nullptr);
    m_design = &design;
    connect(m_design, &Design::changed, this, &Board::canvasChanged);
    update();
}

void Board::canvasChanged(QRect rect)
{
    const QRect shown = rect.translated(-m_viewOffset) & this->rect();
    if (!shown.isEmpty())
        update(shown);
}

void Board::mousePressEvent(QMouseEvent *event)
{
    // The widget is exactly the board's size in device-independent pixels,
    // whatever the screen's pixel ratio, so a position is a canvas pixel.
    const QPointF pos = event->position();
    const QPoint at = QPoint(int(std::floor(pos.x())), int(std::floor(pos.y()))) + m_viewOffset;
    if (event->button() == Qt::LeftButton)
        emit leftPressed(at);
    else if (event->button() == Qt::RightButton)
        emit rightPressed(at);
}

void Board::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Where the canvas does not reach, the board is white.
    if (!m_design || !m_design->canvas().rect().contains(dirty.translated(m_viewOffset)))
        painter.fillRect(dirty, Qt::white);
    if (m_design)
        painter.drawImage(dirty, m_design->canvas(), dirty.translated(m_viewOffset));
}
