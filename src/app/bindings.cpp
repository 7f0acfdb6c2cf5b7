#include "bindings.h"

#include "inputblocker.h"
#include "links/links.h"
#include "mosaic/board.h"
#include "mosaic/handlers.h"
#include "pictures/loader.h"
#include "platform/platform.h"
#include "restart.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QLabel>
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

} // namespace

void bindEvents(MainWindow &w, Platform &p)
{
    // clang-format off
    //               unit                      event                  handler
    QObject::connect(&w,                       &MainWindow::created,  &w, [&p] { p.openUrl(links::homeUrl()); });
    QObject::connect(w.board(),                &Board::leftPressed,   &w, [&w](QPoint at) { mosaicBrush(*w.board(), *w.countDown(), *w.countAcross(), at); });
    QObject::connect(w.board(),                &Board::rightPressed,  &w, [&w] { showPictureMenu(*w.pictureMenu()); });
    QObject::connect(w.changePictureAction(),  &QAction::triggered,   &w, [&w, &p] { changePicture(w, *w.pictureLoader(), p); });
    QObject::connect(w.clearPictureAction(),   &QAction::triggered,   &w, [&w] { clearPicture(*w.board()); });
    QObject::connect(w.saveButton(),           &QPushButton::clicked, &w, [&w, &p] { saveDesign(*w.board(), *w.pictureLoader(), p); });
    QObject::connect(w.restartButton(),        &QPushButton::clicked, &w, [&w, &p] { restart(w, p); });
    // 标签7 and 标签8, left button pressed
    new LeftPress(w.homeLink(),                                               [&p] { p.openUrl(links::homeUrl()); });
    new LeftPress(w.customLink(),                                             [&p] { p.openUrl(links::customUrl()); });

    // A picture decodes away from the window's thread; meanwhile the window takes no input.
    auto *blocker = new InputBlocker(w);
    QObject::connect(w.pictureLoader(),        &PictureLoader::loadingChanged, blocker, &InputBlocker::setBlocked);
    QObject::connect(w.pictureLoader(),        &PictureLoader::loaded, &w, [&w, &p](const QString &path, const picturefile::ReadResult &result) { showLoadedPicture(*w.board(), p, path, result); });
    // clang-format on
}
