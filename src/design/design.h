#pragma once

#include "mosaic/brush.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUndoStack>

class QAction;

#include <memory>
#include <optional>
#include <utility>

// The design the user makes: the canvas (white, the picture centred on it at
// its own size, the mosaic cells on top), its history and where its picture
// came from. It changes only through the operations below, each one step of
// the history, and says what changed; views show it and decide for
// themselves what to do about a change.
class Design : public QObject {
    Q_OBJECT

public:
    // Where the picture came from: its file (empty for none) and its whole
    // size, of which the canvas may show the centre only.
    struct Origin {
        QString path;
        QSize fullSize;
    };

    // The board's size, the smallest canvas a design has unless told
    // otherwise: the canvas is this size, or the picture's in each direction
    // in which the picture is larger.
    static constexpr QSize boardSize{851, 543};
    // The history keeps at most this many bytes of presses; the oldest steps
    // go first, the newest always stays.
    static constexpr qint64 byteBound = qint64(64) * 1024 * 1024;
    // A canvas takes at most this much; the centre of a larger picture is
    // all of it that the design holds. The canvases that picture steps keep
    // take at most this much together.
    static constexpr qint64 canvasByteBound = qint64(512) * 1024 * 1024;

    explicit Design(QSize smallestCanvas = boardSize, QObject *parent = nullptr);
    ~Design() override;

    const QImage &canvas() const { return m_canvas; }
    const Origin &origin() const { return m_origin; }
    // Where the picture lies on the canvas: the canvas less the white margin
    // around a picture smaller than the board; the whole canvas when there
    // is no picture. What saving and copying the whole picture write.
    QRect pictureArea() const { return m_pictureArea; }
    QSize smallestCanvas() const { return m_smallestCanvas; }
    // Whether the canvas is larger than the smallest in either direction.
    bool isLarge() const;

    // The history: each operation below is one step of it.
    void undo();
    void redo();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    // How many steps there are, done and undone.
    int steps() const { return m_history.count(); }
    QAction *createUndoAction(QObject *parent);
    QAction *createRedoAction(QObject *parent);
    // What the history keeps of presses.
    qint64 bytesKept() const { return m_bytesKept; }

    // The design starts anew from this picture, with no history: the picture
    // the program opens with is where the design begins, not a step of it.
    void begin(const QImage &picture, const Origin &origin);
    // One press of the brush at a canvas point; a press that changes no
    // pixel is no step. It begins a stroke: while the button stays down,
    // strokeTo() paints along the path, on the press's grid of cells, and
    // the whole stroke is one step.
    void press(QPoint at, mosaic::Counts counts);
    // The stroke goes on to this canvas point, through every point between:
    // at each, the block whose top-left corner is the press point plus
    // whole cells. A cell the stroke has painted is not painted again, so
    // every cell takes its colour from the picture as it was before the
    // stroke. Ends by itself once its step is undone.
    void strokeTo(QPoint at);
    void endStroke();
    // Blocks of cells of any size at once (自动打码's covers), as one step
    // that keeps only what they painted over; within the picture only, and
    // within `clip` where one is given (a cover drawn by hand).
    void cover(const QList<mosaic::Block> &blocks, QRect clip = {});
    // A new picture replaces the old one and its cells; clearing leaves the
    // canvas white and the origin as it was.
    void setPicture(const QImage &picture, const Origin &origin);
    void clearPicture();

signals:
    // The part of the canvas that now looks different, on the same canvas.
    void changed(QRect rect);
    // The canvas is another one, of this size: a new or cleared picture, or
    // one of those undone or redone. All of it may look different.
    void replaced(QSize size);

private:
    // What one step keeps: the parts of the canvas it painted, in the order
    // it painted them, or the whole canvas it replaced; each as it shows on
    // the step's other side.
    struct Kept {
        struct Part {
            QPoint at;
            QImage pixels;
        };
        struct Whole {
            QImage canvas;
            Origin origin;
            QRect pictureArea;
        };
        QList<Part> parts;
        std::optional<Whole> whole;
        qint64 bytes() const;
    };
    class Step;
    struct Stroke;

    // What a step calls to undo or redo itself: what it keeps and what the
    // canvas shows change places.
    void exchange(Kept &kept);
    const Kept &keptAt(int index) const;
    std::shared_ptr<Kept> sharedKeptAt(int index) const;
    void paintInStroke(QPoint blockAt);
    void paintKept(Kept &kept, const mosaic::Block &block, QRect &area);
    bool strokeGoesOn() const;
    Kept::Whole pictureCanvas(const QImage &picture, Origin origin) const;
    void replaceCanvas(Kept::Whole whole);
    void push(std::shared_ptr<Kept> kept);
    void count(const Kept &kept, int sign);
    void trim();

    QSize m_smallestCanvas;
    QImage m_canvas;
    Origin m_origin;
    QRect m_pictureArea;
    QUndoStack m_history;
    qint64 m_bytesKept = 0;
    qint64 m_canvasBytesKept = 0;
    std::unique_ptr<Stroke> m_stroke;
};
