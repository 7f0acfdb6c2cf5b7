// The main window against its layout, and the binding of every event.
#include "app/handlers.h"
#include "links/links.h"
#include "support/programfixture.h"
#include "support/reference.h"
#include "ui/resources.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// Checks the built main window against a hand-written table of widgets, then drives its menu,
// dialogs and events. Qt Test calls units_data first and then runs units once for each row, with
// the row's name doubling as the object name to look up. The tests of static layout build a
// MainWindow of their own, while menuAndDialogs and bindings start a ProgramFixture, whose fake
// platform records dialogs, opened addresses and timers instead of performing them. The colours
// here are the table's expected values; none is default-constructed and therefore invalid, which
// makes units skip the colour check.
const QColor black(0, 0, 0), red(255, 0, 0), grey(0x60, 0x60, 0x60), none;
const QString reminder
    = QStringLiteral("①、如需保存设计文件，请每次设计完后即刻保存，软件关闭后设计结束！②、如需更换"
                     "或消除工作区内的图片，"
                     "请在工作区内右键即可选择！③、鼠标进入工作区内后，即更换成工作鼠标样式。④、您"
                     "可以在设置区内设置马赛克"
                     "画笔大小！⑤、重启软件后，已设计的图片将消失，请提前保存！");

// Searches all descendants, so units inside group boxes are found as well as direct children.
// Gives null when no widget has that object name; the window keeps ownership.
QWidget *unit(const MainWindow &window, const QString &name)
{
    return window.findChild<QWidget *>(name);
}

} // namespace

// Each private slot is a separate test, run in the order declared, and builds its own window or
// fixture so that no state carries over.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void window()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Brimlow——Quenlor团队软件"));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(window.minimumSize(), QSize(879, 752));
        QCOMPARE(window.maximumSize(), QSize(879, 752));
        QCOMPARE(window.pos(), QPoint(50, 50));
        QVERIFY(!window.findChild<QMenuBar *>());
    }

    void units_data()
    {
        // Columns must be declared before any row is added, and units fetches them by these same
        // names and types.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize"); // 0: the platform's default font; -1: shows no text
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour"); // invalid: the platform's default
        QTest::addColumn<bool>("tabStop");

        // Compared with the parent's objectName(), so a default-constructed string stands for a
        // parent that was given no name.
        const QString window; // the main window
        // The values must be streamed in the order the columns were added, each with exactly its
        // column's type; hence kind is turned into a QString first.
        auto row = [](const char *name, const char *kind, const QString &parent, QRect geometry,
                      const QString &text, int size, bool bold, QColor colour, bool tab) {
            QTest::newRow(name) << QString(kind) << parent << geometry << text << size << bold
                                << colour << tab;
        };
        // clang-format off
        row("分组框1", "QGroupBox",   window,    { 6,   1, 866, 568}, "工作区",                 12, false, black, false);
        // Geometry is relative to the parent: with 分组框1 at (6, 1), the board's (7, 17) is (13, 18)
        // in the window.
        row("画板1",   "Board",       "分组框1", { 7,  17, 851, 543}, "",                       -1, false, none,  false);
        // This label is a child of the window but lies over the board: it covers y 536 to 555, and
        // the board reaches down to y 560. That is why labels() requires it to let the mouse
        // through.
        row("标签1",   "QLabel",      window,    {192, 536, 440, 20}, "在画板上点下鼠标左键加马赛克,右键弹出菜单", 0, false, black, false);
        row("分组框2", "QGroupBox",   window,    { 5, 569, 379,  88}, "设置区",                 12, false, black, false);
        row("标签2",   "QLabel",      "分组框2", { 8,  24,  90,  20}, "横向马赛克个数",         12, false, none,  false);
        row("编辑框1", "QLineEdit",   "分组框2", {104, 24,  80,  20}, "5",                      12, false, black, true);
        row("标签3",   "QLabel",      "分组框2", { 8,  56,  90,  20}, "纵向马赛克个数",         12, false, none,  false);
        row("编辑框2", "QLineEdit",   "分组框2", {104, 56,  80,  20}, "5",                      12, false, black, true);
        row("按钮1",   "QPushButton", "分组框2", {208, 13, 155,  33}, "将本次设计保存为图片",   14, true,  none,  true);
        row("按钮2",   "QPushButton", "分组框2", {208, 51, 155,  30}, "重启本软件",             14, true,  none,  true);
        row("分组框4", "QGroupBox",   window,    {392, 569, 480, 88}, "提醒",                   12, true,  red,   false);
        row("标签4",   "QLabel",      "分组框4", { 16, 15, 456,  70}, reminder,                 12, true,  red,   false);
        row("分组框3", "QGroupBox",   window,    {  5, 658, 866, 78}, "Quenlor团队",            12, false, black, false);
        row("标签9",   "QLabel",      "分组框3", {304, 16, 216,  16}, "Quenlor博客，最新免费软件，IT资讯：", 14, false, grey, false);
        // Taken from links rather than written out, so the row follows the host the program itself
        // uses.
        row("标签7",   "QLabel",      "分组框3", {526, 16, 112,  16}, links::homeHost(),        14, false, grey,  false);
        row("标签6",   "QLabel",      "分组框3", {304, 48, 232,  16}, "定制软件，建设博客，论坛，企业站：", 14, false, grey, false);
        row("标签8",   "QLabel",      "分组框3", {540, 48, 112,  16}, links::customHost(),      14, false, grey,  false);
        row("标签5",   "QLabel",      "分组框3", { 17, 34, 240,  16}, "Quenlor团队免费软件     实用·方便·个性", 14, false, grey, false);
        // clang-format on
    }

    void units()
    {
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        QFETCH(bool, tabStop);

        MainWindow window;
        window.open(); // its labels' texts are fitted as it is shown
        // The current row's tag is the unit's object name, so a misspelt row fails at the null
        // check below.
        QWidget *w = unit(window, QTest::currentDataTag());
        QVERIFY(w);
        QCOMPARE(w->metaObject()->className(), kind);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        QVERIFY(w->isVisibleTo(&window));
        QVERIFY(w->isEnabled());

        // Each kind has its own getter for its text; a widget of none of these kinds, such as the
        // board, leaves shown null.
        QString shown;
        if (auto *label = qobject_cast<QLabel *>(w))
            shown = label->text();
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            shown = box->title();
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            shown = edit->text();
        else if (auto *button = qobject_cast<QPushButton *>(w))
            shown = button->text();
        QCOMPARE(shown, text);

        // The default can differ by widget class, so the comparison is with the application's font
        // for this widget and not the general one.
        if (pixelSize == 0) {
            QCOMPARE(w->font(), QApplication::font(w));
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            // The layout's size where the text fits, else the largest that does.
            const QFontMetrics metrics(label->font());
            const QRect box = label->contentsRect();
            // A wrapped label is limited by height once its text is broken to the box's width; any
            // other label is one line and limited by width.
            if (label->wordWrap())
                QVERIFY(metrics.boundingRect(box, Qt::TextWordWrap, text).height() <= box.height());
            else
                QVERIFY2(metrics.horizontalAdvance(text) <= box.width(),
                         qPrintable(QString::number(metrics.horizontalAdvance(text))));
            // For labels the row's size is an upper limit: a row of 14 accepts 9 to 14 pixels,
            // provided the text fits.
            QVERIFY(label->font().pixelSize() <= pixelSize);
            QVERIFY(label->font().pixelSize() >= 9);
            QFont larger = label->font();
            larger.setPixelSize(larger.pixelSize() + 1);
            // A reduced font must be the largest that fits. With a row of 14, a label at 12 passes
            // only if 13 would be too wide, and one at 14 has nothing to prove. Wrapped labels are
            // exempt from this check.
            if (label->font().pixelSize() < pixelSize && !label->wordWrap())
                QVERIFY(QFontMetrics(larger).horizontalAdvance(text) > box.width());
            QCOMPARE(label->font().weight(), bold ? QFont::Bold : QFont::Normal);
        } else if (pixelSize > 0) {
            // Reached only by widgets other than labels, whose size must match exactly. A size of
            // -1 skips this branch too, so the board's font goes unchecked.
            QCOMPARE(w->font().pixelSize(), pixelSize);
            QCOMPARE(w->font().weight(), bold ? QFont::Bold : QFont::Normal);
            QVERIFY(w->font().families().contains("微软雅黑"));
        }
        if (colour.isValid()) {
            // A line edit draws its contents with the Text role, while labels and group box titles
            // use WindowText.
            const auto role = qobject_cast<QLineEdit *>(w) ? QPalette::Text : QPalette::WindowText;
            QCOMPARE(w->palette().color(role), colour);
        }
        // Tests only the Tab bit, so a policy that also accepts clicks or the wheel still counts
        // as a tab stop.
        QCOMPARE(bool(w->focusPolicy() & Qt::TabFocus), tabStop);
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Plain text keeps Qt from guessing at rich text and interpreting markup in a label.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(label->alignment() & Qt::AlignVCenter);
        }
    }

    void labels()
    {
        MainWindow window;
        auto *hint = window.findChild<QLabel *>("标签1");
        QVERIFY(hint->alignment() & Qt::AlignHCenter);
        // Without this attribute the hint would take the presses meant for the board beneath it.
        QVERIFY(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(window.findChild<QLabel *>("标签4")->wordWrap());
        QCOMPARE(window.findChild<QLabel *>("标签2")->buddy(), window.units().countAcross);
        QCOMPARE(window.findChild<QLabel *>("标签3")->buddy(), window.units().countDown);

        // Only the two links show the hand, and their hosts fit their labels.
        for (QLabel *label : window.findChildren<QLabel *>()) {
            const bool link
                = label == window.units().homeLink || label == window.units().customLink;
            // The attribute is set only on a widget given a cursor of its own, so a cursor
            // inherited from a parent does not count.
            QCOMPARE(label->testAttribute(Qt::WA_SetCursor), link);
            if (link) {
                QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
                // 112 is the width that units_data gives both link labels.
                QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= 112);
            }
        }
    }

    // Each typed unit is the one its row names, and every member is made.
    void typedUnitsAreTheNamedOnes()
    {
        MainWindow window;
        for (const layout::Unit &row : layout::units()) {
            // Each slot is a variant holding a pointer to a member of Units; visiting it reads
            // that member from this window, whatever its widget type, as a plain QWidget pointer.
            const QWidget *typed = std::visit(
                [&](auto member) -> const QWidget * { return window.units().*member; }, row.slot);
            QVERIFY(typed);
            QCOMPARE(typed, unit(window, row.name));
        }
        // The same number as the rows in units_data, so a unit added to the layout fails here
        // until this count is changed, a reminder to give it a row there as well.
        QCOMPARE(int(layout::units().size()), 18);
    }

    void countFieldsTakeDigitsOnly()
    {
        MainWindow window;
        QLineEdit *across = window.units().countAcross;
        across->setFocus();
        // Moves the cursor to the end without selecting, so typing appends to the initial 5. Of
        // the keys a1-b2. only 1 and 2 are accepted, giving 512.
        across->end(false);
        QTest::keyClicks(across, "a1-b2.");
        QCOMPARE(across->text(), QString("512"));
    }

    void tabOrder()
    {
        MainWindow window;
        QStringList order;
        QWidget *w = window.units().countAcross;
        // The focus chain is a ring that also holds widgets Tab skips, so the walk filters them
        // out and ends on returning to its start. The test comes last in the loop so that the
        // first field is counted too.
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window))
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != window.units().countAcross);
        QCOMPARE(order, QStringList({"编辑框1", "编辑框2", "按钮1", "按钮2"}));
    }

    void menuAndDialogs()
    {
        testsupport::ProgramFixture f;
        f.start();
        QMenu *menu = f.units().pictureMenu;
        QCOMPARE(menu->title(), QString("图片"));
        // The two items first, then a separator, 自动打码 and what only a
        // canvas larger than the board offers.
        const QList<QAction *> items = menu->actions();
        QCOMPARE(items.size(), 5);
        // Compares the action objects themselves, so the menu must hold the very commands the
        // fixture finds by name, not copies with the same text.
        QCOMPARE(items[0], f.command("changePicture"));
        QCOMPARE(items[1], f.command("clearPicture"));
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3], f.command("autoRedact"));
        QCOMPARE(items[4], f.command("saveWholePicture"));
        QCOMPARE(items[3]->text(), QString("自动打码"));
        QCOMPARE(items[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        // The action stays in the menu and is merely hidden, which is why five items are counted
        // above with the starting picture.
        QVERIFY(!items[4]->isVisible());
        QCOMPARE(items[4]->text(), QString("保存整张图片"));
        QCOMPARE(items[0]->text(), QString("更换图片"));
        QCOMPARE(items[1]->text(), QString("清除图片"));
        // The specified items show no key.
        QVERIFY(items[0]->shortcut().isEmpty() && items[1]->shortcut().isEmpty());

        const FileDialogSettings open = openDialog();
        QCOMPARE(open.objectName, QString("通用对话框1"));
        QCOMPARE(open.mode, FileDialogSettings::Mode::Open);
        QCOMPARE(open.nameFilters.size(), 3);
        QCOMPARE(open.nameFilters[0], QString("jpg/bmp/gif (*.jpg *.bmp *.gif)"));
        QVERIFY(open.nameFilters[1].startsWith("所有图片 (*."));
        // Splitting the filter at spaces and brackets leaves whole patterns, so *.tiff cannot pass
        // for a missing *.tif.
        for (const char *pattern : {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif", "*.webp", "*.tif",
                                    "*.tiff", "*.heic", "*.heif", "*.avif"})
            QVERIFY2(open.nameFilters[1].split(QRegularExpression("[ ()]")).contains(pattern),
                     pattern);
        QCOMPARE(open.nameFilters[2], QString("所有文件 (*)"));
        QVERIFY(open.title.isEmpty());
        const FileDialogSettings save = saveDialog();
        QCOMPARE(save.objectName, QString("通用对话框2"));
        QCOMPARE(save.mode, FileDialogSettings::Mode::Save);
        QVERIFY(save.nameFilters.isEmpty());
        QVERIFY(save.title.isEmpty());
    }

    void icon()
    {
        const QImage icon = resources::programIcon().pixmap(32, 32).toImage();
        // An icon may return a smaller pixmap than asked for, so the size shows that 32 by 32 is
        // really available.
        QCOMPARE(icon.size(), QSize(32, 32));
        QVERIFY(icon.hasAlphaChannel());
        // An alpha channel alone could still be fully opaque; the corner pixel has to be
        // transparent.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    }

    // Every row of the event table reaches its handler.
    void bindings()
    {
        // The steps share one running program and the fake's lists keep growing, so each count
        // below includes what earlier steps recorded. A step inserted or moved changes the later
        // expectations.
        testsupport::ProgramFixture f;
        f.start();
        FakePlatform &platform = *f.platform;
        const layout::Units &units = f.units();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        QCOMPARE(platform.openedUrls, QList<QUrl>{links::homeUrl()}); // created

        const QImage before = f.canvas();
        f.press(QPoint(300, 200));
        QVERIFY(f.canvas() != before);

        f.press(QPoint(300, 200), Qt::RightButton);
        // The menu may appear only after events are processed, so this polls until it is visible.
        // It is closed again because an open popup would take the mouse events that follow.
        QTRY_VERIFY(units.pictureMenu->isVisible());
        units.pictureMenu->close();

        f.command("changePicture")->trigger(); // the fake cancels the dialog
        QCOMPARE(platform.dialogs.size(), 1);
        QCOMPARE(platform.dialogs.last().settings.objectName, QString("通用对话框1"));

        f.command("clearPicture")->trigger();
        QCOMPARE(f.canvas(), testsupport::centredOnWhite({}));

        QTest::mouseClick(units.saveButton, Qt::LeftButton);
        QCOMPARE(platform.dialogs.size(), 2);
        QCOMPARE(platform.dialogs.last().settings.objectName, QString("通用对话框2"));

        // The links act on the press alone, so no release is sent. The list then holds the home
        // address twice, once from start-up and once from this press, followed by the custom one.
        QTest::mousePress(units.homeLink, Qt::LeftButton);
        QTest::mousePress(units.customLink, Qt::LeftButton);
        QCOMPARE(platform.openedUrls,
                 QList<QUrl>({links::homeUrl(), links::homeUrl(), links::customUrl()}));

        // Kept to the end because restarting hides the window that the other steps need.
        QTest::mouseClick(units.restartButton, Qt::LeftButton);
        QVERIFY(!f.window().isVisible());
        QCOMPARE(platform.timers.size(), 1);
    }
};

// Supplies main with a QApplication, which widgets need, and runs the slots. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
