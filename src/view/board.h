#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <optional>

class Design;
class QPainter;

// The work area: a view of the design's canvas that scrolls as Qt's scroll
// areas do, its bars hidden: they hold where the view is, and the position
// marks beside the board show them. It paints the part of the canvas under
// it, repaints only what the design says has changed, and reports presses as
// canvas points. It moves by the wheel (with Shift, or a horizontal wheel or
// touchpad, sideways), a middle-button drag, the arrow keys and Page Up and
// Down, and zooms by Ctrl and the wheel about the pointer; it shows a new
// canvas at its centre at actual size and brings a change made out of sight
// (an undone step) into view.
class Board : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit Board(QWidget *parent = nullptr);

    void showDesign(const Design &design);
    // The part of the canvas the board shows.
    QRect view() const;
    // The board's own size of the canvas at actual size, centred where the
    // view is centred: what the board shows at 100 %.
    QImage shownPixels() const;
    // Moves the view by that many canvas pixels, never past the canvas.
    void moveView(QPoint by);
    // Outlines these parts of the canvas over the picture, for the user to
    // review what 自动打码 covered. The outlines are no part of the design:
    // never saved or copied. They stay while the user zooms and moves the
    // view to look at them, and go with the next press, change of the
    // design or Escape.
    void outline(const QList<QRect> &areas);
    const QList<QRect> &outlines() const { return m_outlines; }

    // How many board pixels a canvas pixel takes: from the zoom that fits
    // the whole canvas (or 1 for a canvas no larger than the board) to 8.
    double zoom() const { return m_zoom; }
    // A step in (positive) or out, about that point of the board.
    void zoomBy(int steps, QPointF about);
    void zoomBy(int steps);
    void zoomToFit();
    // Actual size, centred where the view was.
    void zoomToActualSize();

signals:
    void leftPressed(QPoint canvasPoint);
    // The left button, pressed on the board, moves on (past the board's
    // edge the view follows it), and is let go.
    void leftDragged(QPoint canvasPoint);
    void leftReleased();
    void rightPressed(QPoint canvasPoint);
    // A drag with Shift and the left button drew this rectangle of the
    // canvas, to be covered by hand.
    void handCoverDrawn(QRect canvasRect);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // A press that comes soon after another is reported as a double click
    // in its place: it is a press all the same.
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // The board shows no focus: taking it must not repaint the whole board.
    void focusInEvent(QFocusEvent *) override { }
    void focusOutEvent(QFocusEvent *) override { }

private:
    void canvasChanged(QRect rect);
    void clearOutlines();
    QRect shownOutline(QRect area) const;
    void showCentre();
    // Canvas pixels to board pixels, at every zoom.
    QTransform toBoard() const;
    void fitRanges();
    QPoint offset() const;
    QSize canvasSize() const;
    QPoint canvasPoint(QPointF position) const;
    // Where the canvas's corner lies on the board: the view's offset, and a
    // margin that centres a zoomed canvas smaller than the board.
    QPointF corner() const;
    QPointF centre() const; // of the board
    QRect shownRect(QRect canvasRect) const;
    void scrollBy(QPoint boardPixels);
    void zoomTo(double zoom, QPointF about);
    double fittingZoom() const;
    void drawCanvas(QPainter &painter, const QTransform &toTarget, QRect target) const;
    void reduce(QRect zoomedRect);
    QRect zoomedView() const;

    const Design *m_design = nullptr;
    std::optional<QPoint> m_dragFrom; // where a middle-button drag was last
    // While Shift and the left button draw a hand cover: where it began and
    // where the pointer is, in canvas pixels.
    std::optional<QPoint> m_handFrom;
    QPoint m_handTo;
    QRect handCover() const;
    bool m_stroking = false; // the left button went down on the board
    QList<QRect> m_outlines; // in canvas pixels
    double m_zoom = 1;
    // Zoomed out, the part of the canvas around the view, reduced: a wheel
    // notch or a drag then copies pixels as at 100 %. Its place is in the
    // zoomed canvas's pixels; it is made anew for another zoom or once the
    // view leaves it, and is never more than nine boards.
    QImage m_reduced;
    QRect m_reducedAt;
    double m_reducedZoom = 0;
};
