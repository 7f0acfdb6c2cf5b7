#include "bindings.h"

#include "inputblocker.h"
#include "links/links.h"
#include "mosaic/board.h"
#include "mosaic/handlers.h"
#include "mosaic/history.h"
#include "pictures/loader.h"
#include "platform/platform.h"
#include "restart.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>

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

QShortcut *shortcut(QWidget &window, QList<QKeySequence> keys)
{
    auto *shortcut = new QShortcut(&window);
    shortcut->setKeys(keys);
    return shortcut;
}

// Redo's keys on this desktop, and Ctrl+Y, which users of other systems expect.
QList<QKeySequence> redoKeys()
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        keys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    return keys;
}

} // namespace

void bindEvents(MainWindow &w, Platform &p)
{
    History &h = *w.history();
    PictureLoader &l = *w.pictureLoader();
    // clang-format off
    //               unit                      event                  handler
    QObject::connect(&w,                       &MainWindow::created,  &w, [&p] { p.openUrl(links::homeUrl()); });
    QObject::connect(w.board(),                &Board::leftPressed,   &w, [&w, &h](QPoint at) { mosaicBrush(h, *w.countDown(), *w.countAcross(), at); });
    QObject::connect(w.board(),                &Board::rightPressed,  &w, [&w] { showPictureMenu(*w.pictureMenu()); });
    QObject::connect(w.changePictureAction(),  &QAction::triggered,   &w, [&w, &l, &p] { changePicture(w, l, p); });
    QObject::connect(w.clearPictureAction(),   &QAction::triggered,   &w, [&h] { clearPicture(h); });
    QObject::connect(w.saveButton(),           &QPushButton::clicked, &w, [&w, &l, &p] { saveDesign(*w.board(), l, p); });
    QObject::connect(w.restartButton(),        &QPushButton::clicked, &w, [&w, &p] { restart(w, p); });
    // 标签7 and 标签8, left button pressed
    new LeftPress(w.homeLink(),                                               [&p] { p.openUrl(links::homeUrl()); });
    new LeftPress(w.customLink(),                                             [&p] { p.openUrl(links::customUrl()); });

    // The keys and ways in that every picture tool has.
    QObject::connect(shortcut(w, QKeySequence::keyBindings(QKeySequence::Undo)), &QShortcut::activated, &w, [&h] { h.stack().undo(); });
    QObject::connect(shortcut(w, redoKeys()),  &QShortcut::activated, &w, [&h] { h.stack().redo(); });
    QObject::connect(shortcut(w, QKeySequence::keyBindings(QKeySequence::Copy)),  &QShortcut::activated, &w, [&w] { copyDesign(*w.board()); });
    QObject::connect(shortcut(w, QKeySequence::keyBindings(QKeySequence::Paste)), &QShortcut::activated, &w, [&h, &l] { takePicture(QGuiApplication::clipboard()->mimeData(), h, l); });
    QObject::connect(shortcut(w, {QKeySequence(Qt::CTRL | Qt::Key_O)}),          &QShortcut::activated, w.changePictureAction(), &QAction::trigger);
    QObject::connect(shortcut(w, {QKeySequence(Qt::CTRL | Qt::Key_S)}),          &QShortcut::activated, w.saveButton(), &QPushButton::click);
    new Drop(&w,                                                              [&h, &l](const QMimeData *data) { takePicture(data, h, l); });
    new EnterClicks(w.saveButton());
    new EnterClicks(w.restartButton());

    // A picture decodes away from the window's thread; meanwhile the window takes no input.
    auto *blocker = new InputBlocker(w);
    QObject::connect(&l,                       &PictureLoader::loadingChanged, blocker, &InputBlocker::setBlocked);
    QObject::connect(&l,                       &PictureLoader::loaded, &w, [&w, &h, &p](const QString &path, const picturefile::ReadResult &result) { showLoadedPicture(w, h, p, path, result); });
    // clang-format on
}
