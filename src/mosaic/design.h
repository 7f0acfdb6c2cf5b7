#pragma once

#include "brush.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUndoStack>

class CanvasStep;

// The design the user makes: the canvas (white, the picture centred on it at
// its own size, the mosaic cells on top), its history and where its picture
// came from. The canvas is the board's size, or the picture's in each
// direction in which the picture is larger. Views show the canvas; only the
// operations below change it, each as one step of the history.
class Design : public QObject {
    Q_OBJECT

public:
    // Where the picture came from: its file (empty for none) and its whole
    // size, of which the canvas may show the centre only.
    struct Origin {
        QString path;
        QSize fullSize;
    };

    // The history keeps at most this many bytes of presses; the oldest steps
    // go first, the newest always stays.
    static constexpr qint64 byteBound = qint64(64) * 1024 * 1024;
    // A canvas takes at most this much; the centre of a larger picture is
    // all of it that the design holds. The canvases that picture steps keep
    // take at most this much together.
    static constexpr qint64 canvasByteBound = qint64(512) * 1024 * 1024;

    explicit Design(QSize boardSize, QObject *parent = nullptr);

    const QImage &canvas() const { return m_canvas; }
    const Origin &origin() const { return m_origin; }
    QUndoStack &history() { return m_history; }
    // What the history keeps of presses.
    qint64 bytesKept() const { return m_bytesKept; }

    // The design starts anew from this picture, with no history: the picture
    // the program opens with is where the design begins, not a step of it.
    void begin(const QImage &picture, const Origin &origin);
    // One press of the brush at a canvas point; a press that changes no
    // pixel is no step.
    void press(QPoint at, mosaic::Counts counts);
    // Several presses at once, as one step.
    void pressAll(const QList<std::pair<QPoint, mosaic::Counts>> &presses);
    // A new picture replaces the old one and its cells; clearing leaves the
    // canvas white and the origin as it was.
    void setPicture(const QImage &picture, const Origin &origin);
    void clearPicture();

signals:
    // The part of the canvas that now looks different (the whole canvas
    // when its size changes).
    void changed(QRect rect);
    // The canvas is another one: a new or cleared picture, or one of those
    // undone or redone. Comes after `changed`; a view shows its centre.
    void replaced();
    // An undone or redone step changed that part: a view shows it.
    void revisited(QRect rect);

private:
    friend class CanvasStep;

    QImage pictureCanvas(const QImage &picture) const;
    void replaceCanvas(QImage canvas);
    void push(CanvasStep *step);
    void count(const CanvasStep *step, int sign);
    void trim();

    QSize m_boardSize;
    QImage m_canvas;
    Origin m_origin;
    QUndoStack m_history;
    qint64 m_bytesKept = 0;
    qint64 m_canvasBytesKept = 0;
};
