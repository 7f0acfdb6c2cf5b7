// Loading pictures the user picks: files that are no pictures, slow
// pictures decoded beside the window, and saving over the picture opened.
#include "app/startup.h"
#include "fakes/fakeplatform.h"
#include "mosaic/board.h"
#include "pictures/loader.h"
#include "support/jpegwriter.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class LoadingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString slowJpeg;
    FakePlatform *platform = nullptr;
    MainWindow *window = nullptr;

    Board *board() const { return window->board(); }
    PictureLoader *loader() const { return window->pictureLoader(); }
    void choose(const QString &file)
    {
        platform->dialogAnswers = {file};
        window->changePictureAction()->trigger();
    }

private slots:
    void initTestCase()
    {
        slowJpeg = dir.filePath("slow.jpg");
        QVERIFY(testsupport::writeJpeg(slowJpeg, {2000, 1500}, testsupport::smooth,
                                       testsupport::Scans::Thousands));
        qInfo() << "slow JPEG of" << QFile(slowJpeg).size() / 1024 << "KiB";
    }
    void init()
    {
        platform = new FakePlatform;
        window = new MainWindow;
        start(*window, *platform);
    }
    void cleanup()
    {
        delete window;
        delete platform;
    }

    void filesThatAreNoPicturesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("make"); // a shell command run in the folder; empty: none
        QTest::newRow("fifo") << "photo.jpg"
                              << "mkfifo photo.jpg";
        QTest::newRow("/dev/zero") << "/dev/zero"
                                   << "";
        QTest::newRow("folder") << "album.jpg"
                                << "mkdir album.jpg";
        QTest::newRow("sparse 30 GB film") << "film.jpg"
                                           << "truncate -s 30G film.jpg";
        QTest::newRow("sparse 30 GB claiming WebP")
            << "huge.webp"
            << "printf 'RIFF\\377\\377\\377\\177WEBPVP8 ' > huge.webp && truncate -s 30G huge.webp";
    }

    void filesThatAreNoPicturesAreRefusedAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(QString, make);
        if (!make.isEmpty())
            QCOMPARE(QProcess::execute("sh", {"-c", "cd \"$0\" && " + make, dir.path()}), 0);
        const QString path = name.startsWith('/') ? name : dir.filePath(name);
        QTest::mouseClick(board(), Qt::LeftButton, {}, QPoint(300, 200));
        const QImage design = board()->image();

        QSignalSpy loaded(loader(), &PictureLoader::loaded);
        choose(path);
        QVERIFY(loaded.wait(1000)); // a FIFO or a device would wait forever
        QCOMPARE(platform->errors.size(), 1);
        QVERIFY(platform->errors[0].contains(name));
        QCOMPARE(board()->image(), design);
        QFile::remove(path);
    }

    void slowPictureDecodesBesideTheWindow()
    {
        QTest::mouseClick(board(), Qt::LeftButton, {}, QPoint(300, 200));
        const QImage design = board()->image();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);

        QSignalSpy loaded(loader(), &PictureLoader::loaded);
        choose(slowJpeg);
        QVERIFY(loader()->isLoading());
        QTest::qWait(300);
        QVERIFY2(ticks > 5, "the event loop kept running");
        QVERIFY(loaded.isEmpty());

        // Presses, menu choices and buttons meanwhile do nothing, then or later.
        QTest::mouseClick(board(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseClick(board(), Qt::RightButton, {}, QPoint(100, 100));
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        QTest::mouseClick(window->restartButton(), Qt::LeftButton);
        QTest::keyClick(window->saveButton(), Qt::Key_Space);
        QCOMPARE(board()->image(), design);
        QCOMPARE(platform->dialogs.size(), 1); // the open dialog alone
        QVERIFY(platform->timers.isEmpty());

        QVERIFY(loaded.wait(120000));
        qInfo() << "decoded in about" << ticks * 10 << "ms";
        QVERIFY(platform->errors.isEmpty());
        QVERIFY(board()->image() != design);
        QCOMPARE(platform->dialogs.size(), 1);
        QVERIFY(platform->timers.isEmpty());
    }

    void closingDuringASlowDecodeEndsAtOnce()
    {
        choose(slowJpeg);
        QTest::qWait(100);
        QVERIFY(loader()->isLoading());
        window->close();
        QElapsedTimer ending;
        ending.start();
        delete window; // stops the decode and waits for its thread
        window = nullptr;
        QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
    }

    void onlyTheLastPictureAskedForIsShown()
    {
        const QString small = dir.filePath("small.jpg");
        QVERIFY(testsupport::writeJpeg(small, {40, 30}, testsupport::squares));
        QSignalSpy loaded(loader(), &PictureLoader::loaded);
        loader()->load(slowJpeg);
        loader()->load(small);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0][0].toString(), small);
        QVERIFY(!loader()->isLoading());
    }

    void savingOverTheOpenPictureAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    void savingOverTheOpenPictureAsksFirst()
    {
        QFETCH(bool, yes);
        const QString holiday = dir.filePath("holiday.jpg");
        QVERIFY(testsupport::writeJpeg(holiday, {6000, 4000}, testsupport::squares));
        const QByteArray photo = readAll(holiday);
        QSignalSpy loaded(loader(), &PictureLoader::loaded);
        choose(holiday);
        QVERIFY(loaded.wait(10000));

        platform->confirmAnswer = yes;
        platform->dialogAnswers = {dir.filePath("./holiday.jpg")}; // the same file, another way
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        QCOMPARE(platform->questions.size(), 1);
        QVERIFY(platform->questions[0].contains("6000 × 4000"));
        QVERIFY(platform->questions[0].contains("851 × 543"));
        QVERIFY(platform->errors.isEmpty());
        if (yes)
            QCOMPARE(QImage(holiday).size(), QSize(851, 543));
        else
            QCOMPARE(readAll(holiday), photo);

        // Any other file is saved with no more questions.
        platform->dialogAnswers = {dir.filePath("design.jpg")};
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        QCOMPARE(platform->questions.size(), 1);
        QVERIFY(QFile::exists(dir.filePath("design.jpg")));
    }
};

QTEST_MAIN(LoadingTest)
#include "test_loading.moc"
