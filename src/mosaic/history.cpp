#include "history.h"

#include "board.h"
#include "brush.h"

#include <memory>
#include <vector>

namespace {

struct Change {
    QPoint at;
    QImage before;
    QImage after;
    qint64 bytes() const { return before.sizeInBytes() + after.sizeInBytes(); }
};

class BoardStep : public QUndoCommand {
public:
    BoardStep(Board &board, std::shared_ptr<const Change> change)
        : m_board(board)
        , m_change(std::move(change))
    { }
    // The board already shows `after` when a step is pushed: redoing it then
    // changes nothing, so pushing needs no special case.
    void redo() override { m_board.restore(m_change->after, m_change->at); }
    void undo() override { m_board.restore(m_change->before, m_change->at); }
    const std::shared_ptr<const Change> &change() const { return m_change; }

private:
    Board &m_board;
    std::shared_ptr<const Change> m_change;
};

} // namespace

History::History(Board &board, QObject *parent)
    : QObject(parent)
    , m_board(board)
{ }

void History::press(QPoint at, std::int64_t rows, std::int64_t cols)
{
    const QRect rect = mosaic::blockRect(m_board.image().size(), at, rows, cols);
    if (rect.isEmpty())
        return;
    const QImage before = m_board.image().copy(rect);
    m_board.paintCells(at, rows, cols);
    push(rect, before);
}

void History::setPicture(const QImage &picture)
{
    const QImage before = m_board.image();
    m_board.setPicture(picture);
    push(m_board.image().rect(), before);
}

void History::clear()
{
    m_stack.clear();
    m_bytes = 0;
}

void History::push(QRect rect, const QImage &before)
{
    auto change
        = std::make_shared<Change>(Change{rect.topLeft(), before, m_board.image().copy(rect)});
    // Steps above the current one go when a new one is pushed.
    for (int i = m_stack.index(); i < m_stack.count(); ++i)
        m_bytes -= static_cast<const BoardStep *>(m_stack.command(i))->change()->bytes();
    m_bytes += change->bytes();
    m_stack.push(new BoardStep(m_board, std::move(change)));
    if (m_bytes > byteBound)
        dropOldest();
}

// QUndoStack cannot drop its oldest steps, so the history is pushed anew
// without them, down to three quarters of the bound so that this is rare.
// Every step is done at this point: pushing them again leaves the board as it is.
void History::dropOldest()
{
    std::vector<std::shared_ptr<const Change>> kept;
    qint64 bytes = 0;
    for (int i = m_stack.count() - 1; i >= 0; --i) {
        const auto &change = static_cast<const BoardStep *>(m_stack.command(i))->change();
        if (bytes + change->bytes() > byteBound * 3 / 4)
            break;
        bytes += change->bytes();
        kept.push_back(change);
    }
    m_stack.clear();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        m_stack.push(new BoardStep(m_board, *it));
    m_bytes = bytes;
}
