// With Qt's Chinese translation, what Qt itself shows is Chinese too: the
// file dialogs, the message box, the count fields' menu, the reasons.
#include "app/handlers.h"
#include "app/startup.h"
#include "support/ownsettings.h"
#include "support/programfixture.h"
#include "support/temporaryhome.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// A single character from the range is enough, so a text mixing Chinese with Latin letters counts
// as Chinese.
bool hasChinese(const QString &text)
{
    return text.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"));
}

// Three Latin letters in a row make a word: "Open" and "jpg" match, while "OK" and "20" do not.
bool hasEnglishWord(const QString &text)
{
    return text.contains(QRegularExpression("[A-Za-z]{3,}"));
}

// The texts of the visible labels and buttons of the modal widget up now.
QStringList textsOfModal()
{
    // Without a modal widget the marker text is returned. It has English words and no Chinese, so
    // the check in expectChinese fails on it instead of passing over a dialog that never came up.
    QStringList texts;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return {"no modal widget"};
    for (auto *label : modal->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            texts.append(label->text());
    for (auto *button : modal->findChildren<QAbstractButton *>())
        if (button->isVisible() && !button->text().isEmpty())
            texts.append(button->text());
    return texts;
}

} // namespace

// The temporary folder is shared by all tests of the class and is removed together with the test
// object.
class ChineseTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Opens something modal through the real platform, reads its texts, then closes it.
    QStringList textsShownBy(const std::function<void()> &open)
    {
        QStringList texts;
        // The timer is set before the dialog opens because open() blocks in the dialog's own event
        // loop, where the timer then fires. open() must not return earlier, since the lambda
        // refers to this function's locals.
        QTimer::singleShot(200, [&] {
            texts = textsOfModal();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        // Returns once the timer has closed the dialog; by then the texts are filled in.
        open();
        return texts;
    }

    // A text passes with at least one Chinese character, or with no English word at all, as a bare
    // number has none. An empty list fails, so a dialog without texts is not taken for a
    // translated one.
    void expectChinese(const QStringList &texts)
    {
        QVERIFY(!texts.isEmpty());
        for (const QString &text : texts)
            QVERIFY2(hasChinese(text) || !hasEnglishWord(text), qPrintable(text));
    }

private slots:
    // Runs once before all the tests, each of which relies on the translation being in place.
    void initTestCase() { installQtTranslation(); }

    void fileDialogsAreChinese()
    {
        QtPlatform platform;
        expectChinese(textsShownBy([&] { platform.showFileDialog(nullptr, openDialog(), {}); }));
        expectChinese(textsShownBy(
            [&] { platform.showFileDialog(nullptr, saveDialog(), "Quenlor团队Brimlow.jpg"); }));
    }

    // Run under LANG=C.UTF-8: sizes and dates follow Chinese too, and the
    // columns are wide enough to show them whole.
    void fileDialogShowsChineseSizesAndDates()
    {
        // Declared first, so the dialog already runs with the temporary home and its Pictures
        // folder.
        const testsupport::TemporaryHome home;
        QFile photo(home.filePath("Pictures/photo.jpg"));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        // 40 hex digits make 20 bytes, the size expected in the dialog's size column below.
        photo.write(QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000"));
        photo.close();

        QString size, type, date, filter;
        bool wide = false;
        QTimer::singleShot(200, [&] {
            // If another widget or none is up, the strings stay empty and the comparisons after
            // the dialog fail.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            auto *files = dialog ? dialog->findChild<QFileSystemModel *>() : nullptr;
            if (dialog)
                filter = dialog->selectedNameFilter();
            if (files && dialog->proxyModel()) {
                // What the dialog's view shows of the file, column by column.
                const QString path = home.filePath("Pictures/photo.jpg");
                // Reads a cell through the dialog's proxy model, so the text is what the view
                // shows and not the file model's own. The file model fills in its data in the
                // background, which is why the size is waited for before the columns are read.
                const auto shown = [&](int column) {
                    return dialog->proxyModel()->mapFromSource(files->index(path, column)).data();
                };
                (void)QTest::qWaitFor([&] { return shown(1).isValid(); });
                size = shown(1).toString();
                type = shown(2).toString();
                date = shown(3).toString();
                auto *view = dialog->findChild<QTreeView *>();
                (void)QTest::qWaitFor([&] { return view && view->isVisible(); });
                const QFontMetrics metrics(view->font());
                // A missing view makes this false. Otherwise it stays true only if the size, type
                // and date columns are each wider than their text in the view's font.
                wide = view;
                for (const auto &[column, text] : {std::pair(1, size), {2, type}, {3, date}})
                    wide = wide && view->columnWidth(column) > metrics.horizontalAdvance(text);
            }
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        QtPlatform().showFileDialog(nullptr, openDialog(), {});
        QCOMPARE(filter, QString("jpg/bmp/gif (*.jpg *.bmp *.gif)"));
        QCOMPARE(size, QString("20 字节"));
        QVERIFY2(hasChinese(type), qPrintable(type));
        QVERIFY2(date.contains(QString::number(QDate::currentDate().year())), qPrintable(date));
        QVERIFY2(!hasEnglishWord(date), qPrintable(date)); // no "Dec", "PM"
        QVERIFY(wide);
    }

    // The filter chosen last, even in a dialog cancelled, and in the program
    // started again; "jpg/bmp/gif" until then.
    void openDialogRemembersItsFilter()
    {
        // A fresh home holds no remembered filter, so the first dialog has to show the default
        // one.
        const testsupport::TemporaryHome home;
        const QString all = openDialog().nameFilters[1];
        // Returns the filter the dialog came up with, read before another is chosen, and then
        // cancels. The choice made in one call therefore shows only in the result of the next.
        const auto shown = [](QtPlatform &platform, const QString &choose = {}) {
            QString filter;
            QTimer::singleShot(200, [&] {
                if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    filter = dialog->selectedNameFilter();
                    if (!choose.isEmpty())
                        dialog->selectNameFilter(choose);
                    // Rejecting is what a user's cancel does, so the filter has to be remembered
                    // without a file being picked.
                    dialog->reject();
                }
            });
            platform.showFileDialog(nullptr, openDialog(), {});
            return filter;
        };
        QtPlatform platform;
        QCOMPARE(shown(platform, all), QString("jpg/bmp/gif (*.jpg *.bmp *.gif)"));
        QCOMPARE(shown(platform), all);
        // This object shares nothing with the first but the home, so the filter must have been
        // stored there.
        QtPlatform again; // the program started anew, with the same home
        QCOMPARE(shown(again), all);
    }

    void messageBoxesAreChinese()
    {
        QtPlatform platform;
        const QStringList error
            = textsShownBy([&] { platform.showError(nullptr, "无法打开图片"); });
        // contains() on a list compares whole entries, so some label or button must read exactly
        // this.
        QVERIFY2(error.contains("确定"), qPrintable(error.join('|')));
        expectChinese(textsShownBy([&] { platform.confirm(nullptr, "仍要替换它吗？"); }));
    }

    void countFieldMenuIsChinese()
    {
        MainWindow window;
        // The caller owns the menu, whose parent is the count field. Being declared after the
        // window, it is destroyed first; the other order would delete it twice.
        std::unique_ptr<QMenu> menu(window.units().countAcross->createStandardContextMenu());
        QStringList texts;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                texts.append(action->text());
        // A minimum number of entries keeps a nearly empty menu from passing.
        QVERIFY(texts.size() >= 5);
        expectChinese(texts);
    }

    void reasonsAreChinese_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: no such file
        QTest::newRow("missing") << "gone.jpg" << QByteArray();
        QTest::newRow("not a picture") << "notes.jpg" << QByteArray("just some text");
        QTest::newRow("a folder") << "album" << QByteArray("folder");
    }

    void reasonsAreChinese()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(name);
        // The bytes "folder" are a marker: a directory is made under that name instead of a file.
        if (bytes == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (!bytes.isEmpty()) {
            // The file is closed at the end of this block, so its bytes are written out before the
            // program opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        testsupport::ProgramFixture f;
        f.start();
        // Opening is expected to go through here even for a bad path; the failure shows up as an
        // error recorded by the platform.
        QVERIFY(f.open(path));
        QCOMPARE(f.platform->errors.size(), 1);
        // Keeps what follows the first full-width colon, so that a file name in front of it, such
        // as "gone.jpg", is not taken for English.
        const QString reason = f.platform->errors[0].section("：", 1);
        // Stricter than expectChinese: the reason must have Chinese and must not have an English
        // word.
        QVERIFY2(hasChinese(reason) && !hasEnglishWord(reason), qPrintable(f.platform->errors[0]));
    }
};

QTEST_MAIN(ChineseTest)
#include "test_chinese.moc"
