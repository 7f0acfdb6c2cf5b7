// Pasting on a real X display (run by e2e/clipboard.sh under Xvfb): the
// clipboard is fetched beside the window, so a 10 ms timer goes on ticking
// while an owner is slow, offers a million targets, or sends a 264 MB PNG
// or 2 GB in pieces, wherever the focus is; an owner that has not answered
// in 5 s gets a message, one that sends more than a picture can take gets
// one and its bytes are let go of, and the design stays.
#include "pictures/png.h"
#include "support/programfixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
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

// The process's resident memory and its peak since the last reset, in MiB.
double statusMiB(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

void resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;
    QProcess owner;

    void paste() { f.key(f.board(), QKeySequence(Qt::CTRL | Qt::Key_V)); }
    // Ctrl+V where the focus is at start, in a count field.
    void pasteInACountField()
    {
        f.units().countAcross->setFocus();
        f.key(f.units().countAcross, QKeySequence(Qt::CTRL | Qt::Key_V));
    }
    void own(const QStringList &arguments)
    {
        owner.start(QString::fromLocal8Bit(qgetenv("CLIPBOARD_OWNER")), arguments);
        QVERIFY(owner.waitForReadyRead(5000));
    }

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

    void aHungOwnerIsGivenUpAfterFiveSeconds_data()
    {
        QTest::addColumn<QStringList>("owner");
        QTest::addColumn<bool>("inACountField");
        QTest::newRow("hung, the board focused") << QStringList{"slow", "60"} << false;
        QTest::newRow("hung, a count field focused") << QStringList{"slow", "60"} << true;
        QTest::newRow("a million targets, a count field focused")
            << QStringList{"targets", "1000000"} << true;
    }

    void aHungOwnerIsGivenUpAfterFiveSeconds()
    {
        QFETCH(QStringList, owner);
        QFETCH(bool, inACountField);
        own(owner);
        const QImage before = f.canvas();
        const QString countBefore = f.units().countAcross->text();
        QElapsedTimer given;
        given.start();
        if (inACountField)
            pasteInACountField();
        else
            paste();
        const qint64 gap = longestGapUntil([&] { return !f.program->worker.isBusy(); }, 15000);
        qInfo() << "given up after" << given.elapsed() << "ms; the timer's longest gap" << gap
                << "ms";
        QVERIFY(gap < 500);
        QVERIFY(given.elapsed() < 8000);
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY2(f.platform->errors[0].contains("5 秒"), qPrintable(f.platform->errors[0]));
        QCOMPARE(f.canvas(), before);
        QCOMPARE(f.units().countAcross->text(), countBefore);
    }

    // An owner that sends 2 GB in pieces: the fetch stops at the largest
    // picture a paste may take (at once where the owner says how much),
    // says so, and lets go of what it had.
    void anOwnerSendingTooMuchIsStopped_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("saying so") << "incr";
        QTest::newRow("saying it sends one byte") << "liar";
    }

    void anOwnerSendingTooMuchIsStopped()
    {
        QFETCH(QString, mode);
        own({mode, QString::number(qint64(2) << 30), "image/png"});
        const QImage before = f.canvas();
        QTest::qWait(100);
        const double resident = statusMiB("VmRSS:");
        resetPeakMemory();
        paste();
        const qint64 gap = longestGapUntil([&] { return !f.program->worker.isBusy(); }, 120000);
        const double peak = statusMiB("VmHWM:");
        qInfo() << "peak" << peak << "MiB, from" << resident << "; now" << statusMiB("VmRSS:")
                << "; the timer's longest gap" << gap << "ms";
        QCOMPARE(f.platform->errors.size(), 1);
        // An owner that says nothing of the size is stopped at the largest
        // picture, unless it sends too slowly to reach that in five seconds
        // (on a busy machine): then the fetch gives up on time, as with any
        // slow owner. Either way it says why and held no more than that.
        const bool onTime = mode == "liar" && f.platform->errors[0].contains("5 秒");
        QVERIFY2(f.platform->errors[0].contains("太大") || onTime,
                 qPrintable(f.platform->errors[0]));
        QCOMPARE(f.canvas(), before);
        QVERIFY(gap < 500);
        QVERIFY(peak - resident < 640); // the largest picture's bytes at most, not 2 GB
        QVERIFY(statusMiB("VmRSS:") - resident < 64);
    }

    // A copied file pasted with the focus in a count field opens the
    // picture; copied text goes into the field.
    void aCopiedFileOrTextPastedInACountField()
    {
        const QString picture = dir.filePath("copied.png");
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(20, 140, 90));
        QVERIFY(image.save(picture));
        const QString list = dir.filePath("uri-list");
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QUrl::fromLocalFile(picture).toEncoded() + "\r\n");
        file.close();
        owner.start("xclip",
                    {"-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i", list});
        QVERIFY(owner.waitForStarted());
        QTest::qWait(500); // owning
        pasteInACountField();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return f.canvas().size() == QSize(851, 543)
                    && f.canvas().pixel(425, 271) == image.pixel(0, 0);
            },
            10000));
        QVERIFY(f.platform->errors.isEmpty());
        owner.kill();
        owner.waitForFinished();

        QFile text(dir.filePath("text"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("12");
        text.close();
        owner.start(
            "xclip",
            {"-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", text.fileName()});
        QVERIFY(owner.waitForStarted());
        QTest::qWait(500);
        f.units().countAcross->selectAll();
        pasteInACountField();
        QTRY_COMPARE(f.units().countAcross->text(), QString("12"));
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
