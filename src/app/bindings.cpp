#include "bindings.h"

#include "commands.h"
#include "handlers.h"
#include "inputblocker.h"
#include "links/links.h"
#include "platform/platform.h"
#include "program.h"
#include "progress.h"
#include "restart.h"
#include "view/board.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>

namespace {

// Runs a handler when the left button goes down on a widget that has no
// signal of its own for it (a label).
class LeftPress : public QObject {
public:
    LeftPress(QWidget *unit, std::function<void()> handler)
        : QObject(unit)
        , m_handler(std::move(handler))
    {
        unit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_handler();
        return false;
    }

private:
    std::function<void()> m_handler;
};

// Runs a handler with what is dropped on the window.
class Drop : public QObject {
public:
    Drop(QWidget *window, std::function<void(const QMimeData *)> handler)
        : QObject(window)
        , m_handler(std::move(handler))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::DragEnter) {
            auto *drag = static_cast<QDragEnterEvent *>(event);
            if (drag->mimeData()->hasUrls() || drag->mimeData()->hasImage())
                drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            drop->acceptProposedAction();
            m_handler(drop->mimeData());
            return true;
        }
        return false;
    }

private:
    std::function<void(const QMimeData *)> m_handler;
};

// Enter presses a focused button as Space does.
class EnterClicks : public QObject {
public:
    explicit EnterClicks(QPushButton *button)
        : QObject(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        static_cast<QPushButton *>(watched)->animateClick();
        return true;
    }
};

// Paste in a count field is the window's: the program fetches the clipboard
// beside the window and then pastes text into the field, or takes a picture,
// so that the field never asks the clipboard's owner on the window's thread.
class PasteIsTheWindows : public QObject {
public:
    explicit PasteIsTheWindows(QLineEdit *field)
        : QObject(field)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride
            || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            return false;
        event->ignore();
        return true;
    }
};

// Ctrl+Z in a count field undoes the field's own edit while it has one, and
// otherwise the design's last step: the field keeps the focus after most
// commands, and an undo that does nothing there would seem to be lost.
class UndoFallsBackToTheDesign : public QObject {
public:
    explicit UndoFallsBackToTheDesign(QLineEdit *field)
        : QObject(field)
        , m_field(field)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride
            || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo)
            || m_field->isUndoAvailable())
            return false;
        event->ignore(); // the window's undo takes it
        return true;
    }

private:
    QLineEdit *m_field;
};

} // namespace

void bindEvents(Program &program, Platform &p)
{
    Program &g = program;
    const layout::Units &u = program.window.units();
    MainWindow &w = program.window;
    // Kept from the start: a restart then starts this program even after an
    // update has replaced the file.
    const QString programPath = QCoreApplication::applicationFilePath();
    // clang-format off
    //               unit                 event                  handler
    QObject::connect(&w,                  &MainWindow::created,  &w, [&p] { p.openUrl(links::homeUrl()); });
    QObject::connect(u.board,             &Board::leftPressed,   &w, [&g](QPoint at) { mosaicBrush(g, at); });
    QObject::connect(u.board,             &Board::leftDragged,   &w, [&g](QPoint at) { continueStroke(g, at); });
    QObject::connect(u.board,             &Board::leftReleased,  &w, [&g] { endStroke(g); });
    QObject::connect(u.board,             &Board::rightPressed,  &w, [&g] { showPictureMenu(g); });
    QObject::connect(u.board,             &Board::handCoverDrawn, &w, [&g, &p](QRect r) { coverByHand(g, p, r); });
    QObject::connect(u.saveButton,        &QPushButton::clicked, &w, [&g, &p] { saveDesign(g, p); });
    QObject::connect(u.restartButton,     &QPushButton::clicked, &w, [&w, &p, programPath] { restart(w, p, programPath); });
    // 标签7 and 标签8, left button pressed
    new LeftPress(u.homeLink,                                        [&p] { p.openUrl(links::homeUrl()); });
    new LeftPress(u.customLink,                                      [&p] { p.openUrl(links::customUrl()); });

    // The menu's items and the keys and ways in that every picture tool has.
    addCommands(program, p);
    new Drop(&w,                                                     [&g, &p](const QMimeData *data) { takePicture(g, p, data); });
    new PasteIsTheWindows(u.countAcross);
    new PasteIsTheWindows(u.countDown);
    new UndoFallsBackToTheDesign(u.countAcross);
    new UndoFallsBackToTheDesign(u.countDown);
    new EnterClicks(u.saveButton);
    new EnterClicks(u.restartButton);

    // Slow work goes on beside the window; meanwhile the window takes no input, and Escape stops what it may.
    auto *blocker = new InputBlocker(w);
    QObject::connect(&program.worker,     &Worker::busyChanged,  blocker, &InputBlocker::hold);
    blocker->onEscape([&g] { g.worker.escape(); });
    new WorkProgress(w, program.worker);
    // clang-format on
}
