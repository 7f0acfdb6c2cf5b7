#include "commands.h"

#include "handlers.h"
#include "program.h"
#include "ui/layout.h"
#include "view/board.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Where a command shows: nowhere but on its keys, among the picture menu's
// two items, or below them and a separator.
enum class Place { Keys, Menu, BelowTheMenu };

struct Command {
    QString name; // the action's objectName
    QString text; // as the menu shows it
    Place place;
    QList<QKeySequence> keys;
    std::function<void(Program &, Platform &)> handler;
    // Made by the design, which keeps it enabled while it can do anything.
    std::function<QAction *(Program &, QObject *parent)> make = {};
    // Offered only while this holds; it is looked at whenever the canvas is
    // replaced.
    std::function<bool(const Program &)> offered = {};
};

QList<QKeySequence> keys(QKeySequence::StandardKey key, QList<QKeySequence> more = {})
{
    QList<QKeySequence> all = QKeySequence::keyBindings(key);
    for (const QKeySequence &extra : more)
        if (!all.contains(extra))
            all.append(extra);
    return all;
}

Board &board(Program &program)
{
    return *program.window.units().board;
}

// Every command: one row each. The picture menu shows the specified two
// first and in this order, then the program's own.
const std::vector<Command> &commands()
{
    using P = Program;
    using F = Platform;
    // clang-format off
    static const std::vector<Command> all{
        {"changePicture", layout::changePictureText(), Place::Menu, {},
         [](P &g, F &p) { changePicture(g, p); }},
        {"clearPicture", layout::clearPictureText(), Place::Menu, {},
         [](P &g, F &) { clearPicture(g); }},
        {"autoRedact", "自动打码", Place::BelowTheMenu, {QKeySequence(Qt::CTRL | Qt::Key_F)},
         [](P &g, F &p) { autoRedact(g, p); }},
        {"saveWholePicture", "保存整张图片", Place::BelowTheMenu, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
         [](P &g, F &p) { saveWholePicture(g, p); }, {},
         [](const P &g) { return g.design.isLarge(); }},
        // Redo's keys on this desktop, and Ctrl+Y, which users of other systems expect.
        {"undo", {}, Place::Keys, keys(QKeySequence::Undo), {},
         [](P &g, QObject *parent) { return g.design.createUndoAction(parent); }},
        {"redo", {}, Place::Keys, keys(QKeySequence::Redo, {QKeySequence(Qt::CTRL | Qt::Key_Y)}), {},
         [](P &g, QObject *parent) { return g.design.createRedoAction(parent); }},
        {"copy", {}, Place::Keys, keys(QKeySequence::Copy),
         [](P &g, F &p) { copyDesign(g, p); }},
        {"paste", {}, Place::Keys, keys(QKeySequence::Paste),
         [](P &g, F &p) { paste(g, p); }},
        {"open", {}, Place::Keys, {QKeySequence(Qt::CTRL | Qt::Key_O)},
         [](P &g, F &p) { changePicture(g, p); }},
        {"save", {}, Place::Keys, {QKeySequence(Qt::CTRL | Qt::Key_S)},
         [](P &g, F &p) { saveDesign(g, p); }},
        {"zoomIn", {}, Place::Keys, keys(QKeySequence::ZoomIn, {QKeySequence(Qt::CTRL | Qt::Key_Equal)}),
         [](P &g, F &) { board(g).zoomBy(1); }},
        {"zoomOut", {}, Place::Keys, keys(QKeySequence::ZoomOut),
         [](P &g, F &) { board(g).zoomBy(-1); }},
        {"zoomToFit", {}, Place::Keys, {QKeySequence(Qt::CTRL | Qt::Key_0)},
         [](P &g, F &) { board(g).zoomToFit(); }},
        {"zoomToActualSize", {}, Place::Keys, {QKeySequence(Qt::CTRL | Qt::Key_1)},
         [](P &g, F &) { board(g).zoomToActualSize(); }},
    };
    // clang-format on
    return all;
}

} // namespace

void addCommands(Program &program, Platform &platform)
{
    MainWindow &window = program.window;
    QMenu *menu = window.units().pictureMenu;
    bool separated = false;
    for (const Command &row : commands()) {
        QAction *action = row.make ? row.make(program, &window) : new QAction(&window);
        action->setObjectName(row.name);
        action->setText(row.text);
        action->setShortcuts(row.keys);
        // The keys work while the menu is closed, wherever the focus is.
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
        if (row.handler)
            QObject::connect(
                action, &QAction::triggered, &window,
                [&program, &platform, handler = row.handler] { handler(program, platform); });
        if (row.place == Place::BelowTheMenu && !std::exchange(separated, true))
            menu->addSeparator();
        if (row.place != Place::Keys)
            menu->addAction(action);
        if (row.offered) {
            const auto offer = [&program, action, offered = row.offered] {
                action->setVisible(offered(program));
            };
            offer();
            QObject::connect(&program.design, &Design::replaced, action, offer);
        }
    }
}

QAction *command(const Program &program, const QString &name)
{
    return program.window.findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}
