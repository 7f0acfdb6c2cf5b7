#include "board.h"

#include "brush.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

Board::Board(QWidget *parent)
    : QWidget(parent)
    , m_image(imageSize, QImage::Format_RGB32)
{
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(imageSize);
    m_image.fill(Qt::white);
}

void Board::setPicture(const QImage &picture)
{
    m_image.fill(Qt::white);
    if (!picture.isNull()) {
        // Centred at its own size, never scaled; the painter crops what overhangs.
        const QPoint topLeft((m_image.width() - picture.width()) / 2,
                             (m_image.height() - picture.height()) / 2);
        QPainter painter(&m_image);
        painter.drawImage(topLeft, picture);
    }
    update();
}

QRect Board::paintCells(QPoint at, std::int64_t rows, std::int64_t cols)
{
    const QRect changed = mosaic::paintMosaic(m_image, at, rows, cols);
    if (!changed.isEmpty())
        update(changed);
    return changed;
}

void Board::restore(const QImage &pixels, QPoint at)
{
    QPainter painter(&m_image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(at, pixels);
    painter.end();
    update(QRect(at, pixels.size()));
}

void Board::mousePressEvent(QMouseEvent *event)
{
    // The widget is exactly the image's size in device-independent pixels,
    // whatever the screen's pixel ratio, so a position is an image pixel.
    const QPointF pos = event->position();
    const QPoint at(int(std::floor(pos.x())), int(std::floor(pos.y())));
    if (event->button() == Qt::LeftButton)
        emit leftPressed(at);
    else if (event->button() == Qt::RightButton)
        emit rightPressed(at);
}

void Board::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawImage(dirty, m_image, dirty);
}
