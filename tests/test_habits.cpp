// What users reach for first: undo and redo, the clipboard, dropping a file,
// a file on the command line, Ctrl+O and Ctrl+S, Enter on a button.
#include "app/filenames.h"
#include "app/handlers.h"
#include "support/foreigndata.h"
#include "support/ownsettings.h"
#include "support/programfixture.h"
#include "support/reference.h"
#include "support/stripes.h"
#include "support/temporaryhome.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

using testsupport::centredOnWhite;
using testsupport::stripes;

} // namespace

class HabitsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString picturePath;
    testsupport::ProgramFixture f;
    QImage sampleShown; // before the file argument has loaded

    Board *board() const { return f.board(); }
    const QImage &image() const { return f.canvas(); }
    void press(QPoint at) { f.press(at); }
    void key(QWidget *to, QKeySequence keys) { f.key(to, keys); }
    void undo() { f.undo(); }
    // Starts the program anew with a file argument and waits until it has loaded.
    void restartWith(const QString &file)
    {
        f.start(file);
        sampleShown = image();
        QVERIFY(f.waitForWork(10000));
    }

private slots:
    void initTestCase()
    {
        picturePath = dir.filePath("picture.png");
        QVERIFY(stripes(60, 40).save(picturePath));
    }
    void init()
    {
        f.start();
        QVERIFY(f.activate());
    }
    void cleanup() { f.stop(); }

    void pressesUndoAndRedoExactly()
    {
        const QImage start = image();
        QList<QImage> after;
        for (const QPoint at : {QPoint(300, 200), QPoint(310, 210), QPoint(420, 260)}) {
            press(at);
            after.append(image());
        }
        QVERIFY(after[0] != start);
        undo();
        QCOMPARE(image(), after[1]);
        key(board(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        QCOMPARE(image(), after[2]);
        for (int i = 0; i < 3; ++i)
            undo();
        QCOMPARE(image(), start);
        undo(); // nothing left: the sample is no step
        QCOMPARE(image(), start);
        key(board(), QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(image(), after[0]);
    }

    void undoGivesBackTheDesignAfterAPictureChange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("清除图片") << "clear";
        QTest::newRow("更换图片") << "open";
        QTest::newRow("paste image data") << "paste image";
        QTest::newRow("paste a file url") << "paste url";
        QTest::newRow("drop a file") << "drop url";
        QTest::newRow("drop image data") << "drop image";
    }

    void undoGivesBackTheDesignAfterAPictureChange()
    {
        QFETCH(QString, how);
        press(QPoint(300, 200));
        const QImage design = image();
        auto data = [&] {
            auto *mime = new QMimeData;
            if (how.endsWith("url"))
                mime->setUrls({QUrl::fromLocalFile(picturePath)});
            else
                mime->setImageData(stripes(60, 40));
            return mime;
        };
        if (how == "clear") {
            f.command("clearPicture")->trigger();
        } else if (how == "open") {
            f.platform->dialogAnswers = {picturePath};
            f.command("changePicture")->trigger();
        } else if (how.startsWith("paste")) {
            QGuiApplication::clipboard()->setMimeData(data());
            key(board(), QKeySequence::Paste);
        } else {
            std::unique_ptr<QMimeData> mime(data());
            const QPoint at(400, 300);
            QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QApplication::sendEvent(&f.window(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QApplication::sendEvent(&f.window(), &drop);
        }
        if (how == "open" || how.endsWith("url"))
            QVERIFY(f.waitForWork(10000));
        QCOMPARE(image(), centredOnWhite(how == "clear" ? QImage() : stripes(60, 40)));
        undo();
        QCOMPARE(image(), design);
        QVERIFY(f.platform->errors.isEmpty());
    }

    void undoInACountFieldUndoesItsText()
    {
        press(QPoint(300, 200));
        const QImage design = image();
        QLineEdit *field = f.units().countAcross;
        field->setFocus();
        QTest::keyClicks(field, "7");
        QCOMPARE(field->text(), QString("57"));
        key(field, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(field->text(), QString("5"));
        QCOMPARE(image(), design);
        // With nothing of its own left to undo, the field's Ctrl+Z undoes the
        // design's last step, as it does in a field the user never typed in
        // (the focus is there after 自动打码 or a save).
        key(field, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(field->text(), QString("5"));
        QVERIFY(image() != design);
        f.program->design.redo();
        QCOMPARE(image(), design);
        QLineEdit *untouched = f.units().countDown;
        untouched->setFocus();
        key(untouched, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY(image() != design);
        QCOMPARE(untouched->text(), QString("5"));
        f.program->design.redo();
        // A press takes the focus, and Ctrl+Z then undoes the press.
        const QImage beforePress = image();
        press(QPoint(500, 100));
        QCOMPARE(QApplication::focusWidget(), board());
        key(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(image(), beforePress);
    }

    // Where a dialog gives the focus back to a count field, Ctrl+Z undoes
    // the step before it, as it would on the board.
    void undoAfterASaveUndoesTheDesign()
    {
        const QImage before = image();
        press(QPoint(300, 200));
        QTemporaryDir folder;
        f.units().countAcross->setFocus();
        f.platform->dialogAnswers = {folder.filePath("design.png")};
        key(f.units().countAcross, QKeySequence(Qt::CTRL | Qt::Key_S));
        QVERIFY(QFile::exists(folder.filePath("design.png")));
        QCOMPARE(QApplication::focusWidget(), f.units().countAcross);
        key(f.units().countAcross, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(image(), before);
    }

    void historyStaysWithinItsBound()
    {
        f.units().countAcross->setText("999999999");
        f.units().countDown->setText("999999999");
        // Presses at random, from a seed that a failure names. A press that
        // changes nothing (its cells on the grid of the one before, over
        // what that one painted) makes no step.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo() << "presses from seed" << seed;
        QRandomGenerator random(seed);
        const Design &design = f.program->design;
        QImage beforeTheLastStep;
        for (int i = 0; i < 300; ++i) {
            const QImage before = image();
            const int steps = design.steps(); // none undone: all done
            // Never at (0, 0), which QTest takes for the widget's middle.
            press(QPoint(1 + random.bounded(850), 1 + random.bounded(542)));
            QVERIFY(f.program->design.bytesKept() <= Design::byteBound);
            if (design.steps() != steps)
                beforeTheLastStep = before;
        }
        QVERIFY(design.steps() > 5);
        // What is kept still undoes exactly.
        undo();
        QCOMPARE(image(), beforeTheLastStep);
    }

    // The picture, with the press on it; the board's margin around it is
    // not the picture's.
    void copyPutsThePicturesPixelsOnTheClipboard()
    {
        press(QPoint(300, 200));
        key(board(), QKeySequence::Copy);
        QCOMPARE(f.program->design.pictureArea(), QRect(QPoint(205, 96), QSize(440, 350)));
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 image().copy(f.program->design.pictureArea()));
    }

    void pastedDataIsAskedForItsFormatsOnce()
    {
        press(QPoint(300, 200));
        testsupport::ForeignData data("image/png", testsupport::png(stripes(60, 40)));
        takePicture(*f.program, *f.platform, &data);
        QVERIFY(f.waitForWork(10000));
        QCOMPARE(data.formatQuestions, 1);
        QCOMPARE(data.fetched, QStringList("image/png"));
        QCOMPARE(image(), centredOnWhite(stripes(60, 40)));
        QCOMPARE(f.program->design.steps(), 2);
    }

    // The count field has the focus at start: Ctrl+V there takes a picture,
    // and still pastes text into the field.
    void pasteInACountFieldTakesAPictureOrText()
    {
        QLineEdit *field = f.units().countAcross;
        field->setFocus();
        QVERIFY(field->hasFocus());
        QGuiApplication::clipboard()->setImage(stripes(60, 40));
        key(field, QKeySequence::Paste);
        QCOMPARE(image(), centredOnWhite(stripes(60, 40)));
        QCOMPARE(field->text(), QString("5"));

        QGuiApplication::clipboard()->setText("7");
        field->selectAll();
        key(field, QKeySequence::Paste);
        QCOMPARE(field->text(), QString("7"));
        QCOMPARE(image(), centredOnWhite(stripes(60, 40)));
    }

    void pasteWithNoPictureDoesNothing()
    {
        const QImage design = image();
        QGuiApplication::clipboard()->setText("just text");
        key(board(), QKeySequence::Paste);
        QCOMPARE(image(), design);
        QCOMPARE(f.program->design.steps(), 0);
    }

    void startWithAFileArgument()
    {
        restartWith(picturePath);
        QCOMPARE(image(), centredOnWhite(stripes(60, 40)));
        QCOMPARE(f.program->design.steps(), 0); // the picture at start is no step

        restartWith(dir.filePath("missing.jpg"));
        QCOMPARE(image(), sampleShown);
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY(f.platform->errors[0].contains("missing.jpg"));

        // A name whose bytes are no UTF-8, as names from GBK archives are,
        // opens all the same.
        const QByteArray gbk = QFile::encodeName(dir.path()) + "/bad\xff\xfe.png";
        QCOMPARE(::link(QFile::encodeName(picturePath).constData(), gbk.constData()), 0);
        restartWith(openablePath(gbk));
        QCOMPARE(image(), centredOnWhite(stripes(60, 40)));
        QCOMPARE(f.platform->errors.size(), 1); // only the one above
        ::unlink(gbk.constData());
    }

    void ctrlOAndCtrlSReachTheirHandlers()
    {
        key(board(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(f.platform->dialogs.size(), 1);
        QCOMPARE(f.platform->dialogs[0].settings.objectName, QString("通用对话框1"));
        key(board(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(f.platform->dialogs.size(), 2);
        QCOMPARE(f.platform->dialogs[1].settings.objectName, QString("通用对话框2"));
    }

    void fullWidthDigitsCount()
    {
        QLineEdit *across = f.units().countAcross;
        across->clear();
        QInputMethodEvent typed; // as a Chinese input method in full-width mode commits it
        typed.setCommitString(QString::fromUtf8("１０"));
        QApplication::sendEvent(across, &typed);
        QCOMPARE(across->text(), QString("10"));
        QLineEdit *down = f.units().countDown;
        down->clear();
        QGuiApplication::clipboard()->setText(QString::fromUtf8("２"));
        down->paste();
        QCOMPARE(down->text(), QString("2"));
        QTest::keyClicks(down, "x"); // still refused
        QCOMPARE(down->text(), QString("2"));

        const QImage before = image();
        press(QPoint(300, 200)); // on the sample
        QImage changed = image();
        QRect block;
        for (int y = 0; y < 543; ++y)
            for (int x = 0; x < 851; ++x)
                if (changed.pixel(x, y) != before.pixel(x, y))
                    block |= QRect(x, y, 1, 1);
        QVERIFY(!block.isEmpty());
        QVERIFY(QRect(300, 200, 50, 10).contains(block)); // 10 across, 2 down
        QVERIFY(block.width() > 25); // more than the default 5 across
    }

    void fileDialogsOpenInTheLastFolderChosen()
    {
        const testsupport::TemporaryHome home;
        QVERIFY(QDir(home.path()).mkpath("trip"));
        const QString photo = home.filePath("trip/photo.jpg");
        QVERIFY(stripes(4, 4).save(photo));

        // Answers the next dialog with `file` (empty: cancel) and says where it was.
        QString shownIn, proposed;
        const auto answer = [&](const QString &file) {
            QTimer::singleShot(100, [&, file] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                if (!dialog) {
                    qWarning() << "no file dialog:" << QApplication::activeModalWidget();
                    return;
                }
                shownIn = dialog->directory().absolutePath();
                proposed = dialog->selectedFiles().value(0);
                if (file.isEmpty()) {
                    dialog->reject();
                } else {
                    // Typed in, as a user does; the folder's listing loads later.
                    dialog->findChild<QLineEdit *>("fileNameEdit")->setText(file);
                    static_cast<QDialog *>(dialog)->accept();
                }
                if (dialog->isVisible()) // refused: never leave the test waiting
                    dialog->reject();
            });
        };
        QtPlatform real;
        answer(photo);
        QCOMPARE(real.showFileDialog(nullptr, openDialog(), {}), std::optional(photo));
        QCOMPARE(shownIn, home.filePath("Pictures"));
        answer({});
        real.showFileDialog(nullptr, saveDialog(), "Quenlor团队Brimlow.jpg");
        QCOMPARE(shownIn, home.filePath("trip"));
        QCOMPARE(proposed, home.filePath("trip/Quenlor团队Brimlow.jpg"));

        QVERIFY(QDir(home.filePath("Pictures")).removeRecursively()); // no Pictures: home
        answer({});
        QtPlatform().showFileDialog(nullptr, openDialog(), {});
        QCOMPARE(shownIn, home.path());
    }

    void enterPressesAFocusedButton()
    {
        f.units().saveButton->setFocus();
        QTest::keyClick(f.units().saveButton, Qt::Key_Return);
        QTRY_COMPARE(f.platform->dialogs.size(), 1);
        QTest::keyClick(f.units().saveButton, Qt::Key_Space);
        QTRY_COMPARE(f.platform->dialogs.size(), 2);
    }
};

QTEST_MAIN(HabitsTest)
#include "test_habits.moc"
