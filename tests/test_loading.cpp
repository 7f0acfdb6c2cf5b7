// Loading pictures the user picks: files that are no pictures, slow
// pictures decoded beside the window, and saving over the picture opened.
#include "app/handlers.h"
#include "support/foreigndata.h"
#include "support/jpegwriter.h"
#include "support/pngchunks.h"
#include "support/programfixture.h"
#include "support/reference.h"
#include "support/stripes.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using testsupport::pngChunk;
using testsupport::stripes;

// A small PNG carrying `count` compressed texts: 7.7 KB each in the file,
// 7.9 MB each inflated.
QByteArray pngWithTexts(int count)
{
    const QByteArray picture = testsupport::png(stripes(40, 30));
    const QByteArray text = pngChunk(QByteArray("zTXtComment") + '\0' + '\0'
                                     + qCompress(QByteArray(7'900'000, 'a'), 9).mid(4));
    const qsizetype afterHeader = 8 + 25; // the signature and IHDR
    QByteArray file = picture.left(afterHeader);
    for (int i = 0; i < count; ++i)
        file += text;
    return file + picture.mid(afterHeader);
}

// A PNG whose header claims `size` and that holds almost nothing.
QByteArray pngClaiming(QSize size)
{
    using testsupport::bigEndian;
    return QByteArray::fromHex("89504e470d0a1a0a")
        + pngChunk("IHDR" + bigEndian(size.width()) + bigEndian(size.height())
                   + QByteArray::fromHex("0806000000"))
        + pngChunk("IDAT" + qCompress(QByteArray(64, 0)).mid(4)) + pngChunk("IEND");
}

// A small progressive JPEG whose frame header claims `size`.
QByteArray progressiveJpegClaiming(const QString &scratch, QSize size)
{
    if (!testsupport::writeJpeg(scratch, {64, 64}, testsupport::squares,
                                testsupport::Scans::Progressive))
        return {};
    QByteArray bytes = readAll(scratch);
    const qsizetype frame = bytes.indexOf("\xFF\xC2");
    if (frame < 0)
        return {};
    bytes.replace(frame + 5, 4,
                  testsupport::bigEndian(size.height()).mid(2)
                      + testsupport::bigEndian(size.width()).mid(2));
    return bytes;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The most this process has held in memory so far.
qint64 peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Holds every decode until the test opens it, and says when one is waiting;
// a cancelled decode goes on at once, as a real one ends soon after.
struct Latch {
    std::atomic_bool open = false;
    std::atomic_int waiting = 0;

    PictureLoader::Reader reader()
    {
        return [this](const QString &path, picturefile::Extent extent,
                      const std::atomic_bool *cancelled) {
            ++waiting;
            while (!open && !cancelled->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --waiting;
            return picturefile::read(path, extent, cancelled);
        };
    }
};

} // namespace

class LoadingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString slowJpeg;
    testsupport::ProgramFixture f;
    Latch latch;

    Board *board() const { return f.board(); }
    PictureLoader *loader() const { return &f.program->loader; }
    void choose(const QString &file)
    {
        f.platform->dialogAnswers = {file};
        f.command("changePicture")->trigger();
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
        latch.open = true;
        f.start();
    }
    void cleanup() { f.stop(); }

    void filesThatAreNoPicturesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("make"); // a shell command run in the folder; empty: none
        QTest::newRow("fifo") << "photo.jpg"
                              << "mkfifo photo.jpg";
        // A device of the test's own where it may make one; elsewhere the
        // system's, only read.
        QTest::newRow("device") << "zero.jpg"
                                << "mknod zero.jpg c 1 5";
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
        if (make.startsWith("mknod") && geteuid() != 0)
            name = "/dev/zero";
        else
            QCOMPARE(QProcess::execute("sh", {"-c", "cd \"$0\" && " + make, dir.path()}), 0);
        const QString path = name.startsWith('/') ? name : dir.filePath(name);
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(300, 200));
        const QImage design = f.canvas();

        choose(path);
        QVERIFY(f.waitForWork(1000)); // a FIFO or a device would wait forever
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY(f.platform->errors[0].contains(name));
        QCOMPARE(f.canvas(), design);
        if (path.startsWith(dir.path() + '/')) // never what the test did not make
            QFile::remove(path);
    }

    void slowPictureDecodesBesideTheWindow()
    {
        latch.open = false;
        f.start({}, latch.reader());
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(300, 200));
        const QImage design = f.canvas();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);

        choose(slowJpeg);
        QVERIFY(f.program->worker.isBusy());
        QTRY_VERIFY(latch.waiting == 1);
        QTRY_VERIFY2(ticks > 5, "the event loop keeps running");

        // Presses, menu choices and buttons meanwhile do nothing, then or later.
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseClick(f.surface(), Qt::RightButton, {}, QPoint(100, 100));
        QTest::mouseClick(f.units().saveButton, Qt::LeftButton);
        QTest::mouseClick(f.units().restartButton, Qt::LeftButton);
        QTest::keyClick(f.units().saveButton, Qt::Key_Space);
        QCOMPARE(f.canvas(), design);
        QCOMPARE(f.platform->dialogs.size(), 1); // the open dialog alone
        QVERIFY(f.platform->timers.isEmpty());
        QVERIFY(f.program->worker.isBusy()); // nothing delivered yet

        // The slow JPEG itself decodes while the timer goes on ticking.
        latch.open = true;
        const int ticksHeld = ticks;
        QElapsedTimer decoding;
        decoding.start();
        QVERIFY(f.waitForWork(120000));
        qInfo() << "decoded in" << decoding.elapsed() << "ms," << ticks - ticksHeld << "ticks";
        QVERIFY(ticks - ticksHeld >= decoding.elapsed() / 10 / 3);
        QVERIFY(f.platform->errors.isEmpty());
        QVERIFY(f.canvas() != design);
        QCOMPARE(f.platform->dialogs.size(), 1);
        QVERIFY(f.platform->timers.isEmpty());
    }

    void closingDuringADecodeEndsAtOnce()
    {
        latch.open = false;
        f.start({}, latch.reader());
        choose(slowJpeg);
        QTRY_VERIFY(latch.waiting == 1);
        latch.open = true; // the slow JPEG is decoding now
        f.window().close();
        QElapsedTimer ending;
        ending.start();
        f.program.reset(); // stops the decode and waits for its thread
        QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
    }

    // Files that would make the decoder take gigabytes, opened from disk and
    // pasted; closing right after asking for them ends at once too.
    void picturesThatWouldTakeGigabytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: opens
        QTest::addColumn<bool>("pasted");
        for (const bool pasted : {false, true}) {
            const char *how = pasted ? ", pasted" : "";
            QTest::addRow("PNG with 100 compressed texts%s", how)
                << pngWithTexts(100) << "" << pasted;
            QTest::addRow("3 KB progressive JPEG claiming 65500 × 40000%s", how)
                << progressiveJpegClaiming(dir.filePath("small.jpg"), {65500, 40000})
                << "图片太大（65500 × 40000 像素）" << pasted;
        }
        QTest::addRow("PNG claiming 20000 × 20000, pasted")
            << pngClaiming({20000, 20000}) << "图片太大（20000 × 20000 像素）" << true;
        QTest::addRow("garbage served as PNG, pasted")
            << QByteArray("no png at all") << "无法使用粘贴或拖入的图片" << true;
    }

    void picturesThatWouldTakeGigabytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QFETCH(bool, pasted);
        QVERIFY(bytes.size() < 1'000'000);
        const QString path = dir.filePath("hostile");
        write(path, bytes);
        const auto ask = [&] {
            if (pasted) {
                testsupport::ForeignData data("image/png", bytes);
                takePicture(*f.program, *f.platform, &data);
            } else {
                choose(path);
            }
        };
        f.press(QPoint(300, 200));
        const QImage design = f.canvas();
        ask();
        QVERIFY(f.waitForWork(30000));
        if (refusal.isEmpty()) {
            QVERIFY2(f.platform->errors.isEmpty(), qPrintable(f.platform->errors.value(0)));
            QCOMPARE(f.canvas(), testsupport::centredOnWhite(stripes(40, 30)));
            QCOMPARE(f.program->design.steps(), 2);
        } else {
            QCOMPARE(f.platform->errors.size(), 1);
            QVERIFY2(f.platform->errors[0].contains(refusal), qPrintable(f.platform->errors[0]));
            QCOMPARE(f.canvas(), design);
            QCOMPARE(f.program->design.steps(), 1);
        }
        QVERIFY2(peakResidentMiB() < 1024, qPrintable(QString::number(peakResidentMiB())));

        ask();
        QElapsedTimer ending;
        ending.start();
        f.program.reset();
        QVERIFY(ending.elapsed() < 1000);
    }

    void pastedSlowJpegDecodesBesideTheWindow()
    {
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        testsupport::ForeignData data("image/jpeg", readAll(slowJpeg));
        QElapsedTimer decoding;
        decoding.start();
        takePicture(*f.program, *f.platform, &data);
        QVERIFY(f.program->worker.isBusy());
        QVERIFY(f.waitForWork(120000));
        qInfo() << "pasted, decoded in" << decoding.elapsed() << "ms," << ticks << "ticks";
        QVERIFY(ticks >= decoding.elapsed() / 10 / 3);
        QVERIFY(f.platform->errors.isEmpty());
        QCOMPARE(f.program->design.steps(), 1);
    }

    // A read that never returns (a stalled network mount) holds neither the
    // window nor its closing.
    void aReadThatNeverReturnsHoldsNothing()
    {
        // Outlive the test: the reading thread is not waited for.
        static std::atomic_bool released = false;
        static std::atomic_bool reading = false;
        f.start({}, [](const QString &, picturefile::Extent, const std::atomic_bool *) {
            reading = true;
            while (!released) // deaf to cancelling, as a read in the kernel is
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return picturefile::ReadResult{};
        });
        choose(slowJpeg);
        QTRY_VERIFY(reading);
        f.window().close();
        QElapsedTimer ending;
        ending.start();
        f.program.reset();
        QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
        released = true;
        QTest::qWait(20); // lets the reading thread see it before the test ends
    }

    void aDecoderThatThrowsIsAPictureThatCouldNotBeRead()
    {
        f.start({},
                [](const QString &, picturefile::Extent, const std::atomic_bool *)
                    -> picturefile::ReadResult { throw std::bad_alloc(); });
        f.press(QPoint(300, 200));
        const QImage design = f.canvas();
        choose(slowJpeg);
        QVERIFY(f.waitForWork(10000));
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY(f.platform->errors[0].contains("内存不足"));
        QCOMPARE(f.canvas(), design);
    }

    void onlyTheLastPictureAskedForIsShown()
    {
        const QString small = dir.filePath("small.jpg");
        QVERIFY(testsupport::writeJpeg(small, {40, 30}, testsupport::squares));
        QStringList delivered;
        loader()->load(slowJpeg, [&](const picturefile::ReadResult &) { delivered << slowJpeg; });
        loader()->load(small, [&](const picturefile::ReadResult &) { delivered << small; });
        QVERIFY(f.waitForWork(10000));
        QCOMPARE(delivered, QStringList{small});
        QVERIFY(!f.program->worker.isBusy());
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
        choose(holiday);
        QVERIFY(f.waitForWork(10000));

        f.platform->confirmAnswer = yes;
        f.platform->dialogAnswers = {dir.filePath("./holiday.jpg")}; // the same file, another way
        QTest::mouseClick(f.units().saveButton, Qt::LeftButton);
        QCOMPARE(f.platform->questions.size(), 1);
        QVERIFY(f.platform->questions[0].contains("6000 × 4000"));
        QVERIFY(f.platform->questions[0].contains("851 × 543"));
        QVERIFY(f.platform->errors.isEmpty());
        if (yes)
            QCOMPARE(QImage(holiday).size(), QSize(851, 543));
        else
            QCOMPARE(readAll(holiday), photo);

        // Any other file is saved with no more questions.
        f.platform->dialogAnswers = {dir.filePath("design.jpg")};
        QTest::mouseClick(f.units().saveButton, Qt::LeftButton);
        QCOMPARE(f.platform->questions.size(), 1);
        QVERIFY(QFile::exists(dir.filePath("design.jpg")));
    }
};

QTEST_MAIN(LoadingTest)
#include "test_loading.moc"
