// Pasting on a real X display (run by e2e/clipboard.sh under Xvfb): the
// clipboard is fetched beside the window, so a 10 ms timer goes on ticking
// while an owner is slow, or sends a 264 MB PNG in pieces; an owner that
// has not answered in 5 s gets a message and the design stays.
#include "pictures/png.h"
#include "support/programfixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The longest the window's thread went without a tick of a 10 ms timer
// until `done`.
template <typename Done> qint64 longestGapUntil(Done done, int timeoutMs)
{
    QElapsedTimer sinceTick, overall;
    sinceTick.start();
    overall.start();
    qint64 longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTick.restart()); });
    ticks.start(10);
    while (!done() && overall.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return std::max(longest, sinceTick.elapsed());
}

} // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;
    QProcess owner;

    void paste() { f.key(f.board(), QKeySequence(Qt::CTRL | Qt::Key_V)); }

private slots:
    void init()
    {
        f.start();
        f.platform->fetch = QtPlatform().clipboardFetch();
        QVERIFY(f.platform->fetch); // on X
        QVERIFY(f.activate());
    }
    void cleanup()
    {
        owner.kill();
        owner.waitForFinished();
        f.stop();
    }

    void aHungOwnerIsGivenUpAfterFiveSeconds()
    {
        owner.start(QString::fromLocal8Bit(qgetenv("SLOW_CLIPBOARD_OWNER")), {"60"});
        QVERIFY(owner.waitForReadyRead(5000));
        const QImage before = f.canvas();
        QElapsedTimer given;
        given.start();
        paste();
        const qint64 gap = longestGapUntil([&] { return !f.program->worker.isBusy(); }, 15000);
        qInfo() << "given up after" << given.elapsed() << "ms; the timer's longest gap" << gap
                << "ms";
        QVERIFY(gap < 500);
        QVERIFY(given.elapsed() < 8000);
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY2(f.platform->errors[0].contains("5 秒"), qPrintable(f.platform->errors[0]));
        QCOMPARE(f.canvas(), before);
    }

    void aHugePngArrivesInPieces()
    {
        // 264 MB of noise as PNG, which takes its owner's pieces to send.
        QImage noise(9400, 9400, QImage::Format_RGB32);
        auto *pixels = reinterpret_cast<quint32 *>(noise.bits());
        QRandomGenerator::global()->fillRange(pixels, noise.sizeInBytes() / 4);
        const QByteArray png = picturefile::encodePng(noise, 1);
        QVERIFY(png.size() > 260'000'000);
        QFile file(dir.filePath("huge.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        owner.start(
            "xclip",
            {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", file.fileName()});
        QVERIFY(owner.waitForStarted());
        QTest::qWait(500); // owning
        paste();
        const qint64 gap = longestGapUntil(
            [&] { return f.canvas().size() == noise.size() && !f.program->worker.isBusy(); },
            120000);
        qInfo() << "the timer's longest gap" << gap << "ms";
        QVERIFY(f.platform->errors.isEmpty());
        QCOMPARE(f.canvas().size(), noise.size());
        QCOMPARE(f.canvas().pixel(1234, 5678), noise.pixel(1234, 5678));
        QVERIFY(gap < 500);
    }
};

QTEST_MAIN(ClipboardTest)
#include "test_clipboard.moc"
