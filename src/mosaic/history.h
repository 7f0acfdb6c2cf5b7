#pragma once

#include <QImage>
#include <QObject>
#include <QUndoStack>

#include <cstdint>

class Board;

// The design's history. Every change of the board is one step that keeps
// the pixels of the rectangle it changed, as they were before and after: a
// press keeps its block, a new or cleared picture the whole board. The
// history keeps at most `byteBound` bytes; the oldest steps go first.
class History : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 byteBound = qint64(64) * 1024 * 1024;

    History(Board &board, QObject *parent);

    QUndoStack &stack() { return m_stack; }
    qint64 bytesKept() const { return m_bytes; }

    // One press of the brush, as one step; a press that changes nothing is none.
    void press(QPoint at, std::int64_t rows, std::int64_t cols);
    // Replaces the picture (a null one clears it), as one step.
    void setPicture(const QImage &picture);
    // Forgets every step; the board stays as it is.
    void clear();

private:
    void push(QRect rect, const QImage &before);
    void dropOldest();

    Board &m_board;
    QUndoStack m_stack;
    qint64 m_bytes = 0;
};
