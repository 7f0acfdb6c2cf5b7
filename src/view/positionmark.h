#pragma once

#include <QWidget>

class QScrollBar;

// A thin bar beside the board: where the view lies along the canvas, as the
// board's hidden scroll bar says. Shown only while the canvas is larger than
// the view that way.
class PositionMark : public QWidget {
public:
    PositionMark(const QScrollBar &bar, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void follow();

    const QScrollBar &m_bar;
    double m_start = 0;
    double m_end = 1;
};
