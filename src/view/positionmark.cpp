#include "positionmark.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

PositionMark::PositionMark(const QScrollBar &bar, QWidget *parent)
    : QWidget(parent)
    , m_bar(bar)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Painted opaque, in solid colours: what lies beneath is not painted
    // again on every move, and a translucent fill of a tall bar would take
    // Qt's slow path.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    connect(&bar, &QScrollBar::valueChanged, this, &PositionMark::follow);
    connect(&bar, &QScrollBar::rangeChanged, this, &PositionMark::follow);
}

void PositionMark::follow()
{
    const double length = m_bar.maximum() - m_bar.minimum() + m_bar.pageStep();
    const double start = (m_bar.value() - m_bar.minimum()) / length;
    const double end = start + m_bar.pageStep() / length;
    const bool shown = m_bar.maximum() > m_bar.minimum();
    if (shown == isVisible() && start == m_start && end == m_end)
        return;
    m_start = start;
    m_end = end;
    setVisible(shown);
    update();
}

void PositionMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A shade darker than the margin it lies in.
    const QColor margin = parentWidget()->palette().color(parentWidget()->backgroundRole());
    painter.fillRect(rect(), margin.darker(113));
    const bool across = m_bar.orientation() == Qt::Horizontal;
    const int length = across ? width() : height();
    const int from = int(std::floor(m_start * length));
    const int to = std::max(from + 4, int(std::ceil(m_end * length)));
    painter.fillRect(across ? QRect(from, 0, to - from, height())
                            : QRect(0, from, width(), to - from),
                     QColor(0x60, 0x60, 0x60));
}
