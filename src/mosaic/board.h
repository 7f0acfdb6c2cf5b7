#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <optional>

class Design;
class PositionMark;

// The work area: a view of the design's canvas. It paints the part of the
// canvas under it, repaints only what the design says has changed, and
// reports presses as canvas points. Over a canvas larger than the board the
// view moves as image tools move theirs: the wheel (with Shift, or a
// horizontal wheel or touchpad, sideways), a middle-button drag, the arrow
// keys and Page Up and Down; thin marks beside the board show where it is.
class Board : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize imageSize{851, 543};

    explicit Board(QWidget *parent = nullptr);

    void showDesign(const Design &design);
    // The part of the canvas the board shows, and its pixels.
    QRect view() const { return {m_viewOffset, imageSize}; }
    QImage shownPixels() const;
    // Moves the view by that many canvas pixels, never past the canvas.
    void moveView(QPoint by);

signals:
    void leftPressed(QPoint canvasPoint);
    void rightPressed(QPoint canvasPoint);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The board shows no focus: taking it must not repaint the whole board.
    void focusInEvent(QFocusEvent *) override { }
    void focusOutEvent(QFocusEvent *) override { }

private:
    void canvasChanged(QRect rect);
    void showCentre();
    void reveal(QRect rect);
    void setViewOffset(QPoint offset);
    QPoint withinCanvas(QPoint offset) const;
    void placeMarks();
    void scrollView(QPoint by);
    QSize canvasSize() const;

    const Design *m_design = nullptr;
    // The canvas point at the board's top-left corner.
    QPoint m_viewOffset;
    std::optional<QPoint> m_dragFrom; // where a middle-button drag was last
    QCursor m_cursorBeforeDrag;
    PositionMark *m_acrossMark = nullptr; // below the board
    PositionMark *m_downMark = nullptr; // right of the board
};
