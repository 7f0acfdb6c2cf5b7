#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

class Design;

// The work area: a view of the design's canvas. It paints the part of the
// canvas under it, repaints only what the design says has changed, and
// reports presses as canvas points.
class Board : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize imageSize{851, 543};

    explicit Board(QWidget *parent = nullptr);

    void showDesign(const Design &design);

signals:
    void leftPressed(QPoint canvasPoint);
    void rightPressed(QPoint canvasPoint);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The board shows no focus: taking it must not repaint the whole board.
    void focusInEvent(QFocusEvent *) override { }
    void focusOutEvent(QFocusEvent *) override { }

private:
    void canvasChanged(QRect rect);

    const Design *m_design = nullptr;
    // The canvas point at the board's top-left corner.
    QPoint m_viewOffset;
};
