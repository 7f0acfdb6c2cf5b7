// Saving and copying a whole photo never holds the window: a save that
// cannot succeed fails before it encodes, a long one shows how far it is and
// stops at Escape or 取消 leaving no file, closing the window waits for it,
// and the PNG written, in strips or whole, holds every pixel.
#include "pictures/png.h"
#include "support/programfixture.h"
#include "work/worker.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace {

// 134 MP, as large as a canvas may be, with grain that JPEG takes seconds
// over.
QImage hugeCanvas()
{
    QImage huge(13400, 10000, QImage::Format_RGB32);
    for (int y = 0; y < huge.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(huge.scanLine(y));
        for (int x = 0; x < huge.width(); ++x)
            line[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, (x * y) & 255);
    }
    return huge;
}

bool hasEnglish(const QString &text)
{
    return text.contains(QRegularExpression("[A-Za-z]{3,}"));
}

} // namespace

class SavingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

    QString path(const QString &name) const { return dir.filePath(name); }
    void startWithHugeCanvas()
    {
        static const QImage huge = hugeCanvas();
        f.start();
        // The design's own canvas, shared with nothing of the test's.
        f.program->design.setPicture(huge.copy(), {});
    }
    void saveWhole(const QString &file) const
    {
        f.platform->dialogAnswers = {file};
        f.command("saveWholePicture")->trigger();
    }
    QProgressDialog *progress() const
    {
        return f.window().findChild<QProgressDialog *>(QStringLiteral("进度"));
    }
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void cleanup() { f.stop(); }

    // In strips on every core as the window saves, and whole on one thread
    // as brimlow-batch does, many at once.
    void pngHoldsEveryPixel_data()
    {
        QTest::addColumn<QImage>("image");
        QImage noise(997, 2999, QImage::Format_RGB32); // many strips, an odd width
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000);
        QTest::newRow("noise") << noise;
        QImage alpha(300, 5000, QImage::Format_ARGB32);
        alpha.fill(qRgba(10, 200, 30, 77));
        QTest::newRow("alpha") << alpha;
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(Qt::red);
        QTest::newRow("one pixel") << one;
        QImage wide(400000, 3, QImage::Format_RGB32); // a row over a strip
        wide.fill(Qt::blue);
        QTest::newRow("wide") << wide;
        QImage indexed = noise.convertToFormat(QImage::Format_Indexed8); // colours in a table
        QTest::newRow("indexed") << indexed;
    }

    void pngHoldsEveryPixel()
    {
        QFETCH(QImage, image);
        const QImage expected = image.convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (const bool oneThread : {false, true})
            for (const int level : {1, 6}) {
                WorkState work;
                work.oneThread = oneThread;
                QByteArray png = picturefile::encodePng(image, level, &work);
                QImage decoded;
                QVERIFY(decoded.loadFromData(png, "PNG"));
                QCOMPARE(decoded.convertToFormat(expected.format()), expected);
                QBuffer file(&png);
                file.open(QIODevice::ReadOnly);
                QCOMPARE(picturefile::isWholePng(file, image.size()), true);
                work.cancelled = true;
                QVERIFY(picturefile::encodePng(image, level, &work).isEmpty());
            }
    }

    // A written PNG is checked without being decoded: whole as written, by
    // this program or by Qt, and not once a byte of it is wrong or missing,
    // nor for another size; a file of a kind the check cannot judge is left
    // to decoding. A screenshot's rows inflate at once, a large photo's a
    // buffer at a time.
    void aWrittenPngIsCheckedWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("at once") << QSize(641, 480);
        QTest::newRow("a buffer at a time") << QSize(5000, 4600);
    }

    void aWrittenPngIsCheckedWhole()
    {
        QFETCH(QSize, size);
        QImage picture(size, QImage::Format_RGB32); // several buffers of rows
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb(x & 255, y & 255, (x * y) & 255);
        }
        const QByteArray png = picturefile::encodePng(picture, 6);
        const auto check = [](QByteArray bytes, QSize size) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            return picturefile::isWholePng(buffer, size);
        };
        const auto withCrc = [](QByteArray bytes, qsizetype chunk) {
            // The chunk at that offset, its CRC made right for what it holds.
            const quint32 length = qFromBigEndian<quint32>(bytes.constData() + chunk);
            const quint32 crc = quint32(crc32(
                0, reinterpret_cast<const Bytef *>(bytes.constData()) + chunk + 4, length + 4));
            qToBigEndian(crc, bytes.data() + chunk + 8 + length);
            return bytes;
        };
        const qsizetype idat = png.indexOf("IDAT") - 4;
        QCOMPARE(check(png, picture.size()), true);
        QCOMPARE(check(png, picture.size() + QSize(0, 1)), false);
        QCOMPARE(check(png, picture.size() - QSize(1, 0)), false);
        for (const qsizetype cut : {qsizetype(40), idat + 100, png.size() / 2, png.size() - 1})
            QCOMPARE(check(png.left(cut), picture.size()), false);
        QByteArray flipped = png;
        flipped[png.size() / 2] = char(flipped[png.size() / 2] ^ 0x10);
        QCOMPARE(check(flipped, picture.size()), false);
        // The same byte wrong, the chunk's CRC right for it: the data no
        // longer inflates to the rows, or their Adler-32 differs.
        QCOMPARE(check(withCrc(flipped, idat), picture.size()), false);
        // A row short, every checksum right: a picture a row shorter under
        // this one's header.
        QByteArray shorter = picturefile::encodePng(
            picture.copy(0, 0, picture.width(), picture.height() - 1), 6);
        qToBigEndian(quint32(picture.height()), shorter.data() + 20);
        QCOMPARE(check(withCrc(shorter, 8), picture.size()), false);
        if (picture.width() > 1000)
            return;
        QByteArray qt;
        QBuffer qtBuffer(&qt);
        QVERIFY(picture.save(&qtBuffer, "PNG"));
        QCOMPARE(check(qt, picture.size()), true);
        QCOMPARE(check(picturefile::encodePng(picture.convertToFormat(QImage::Format_ARGB32), 1),
                       picture.size()),
                 true);
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        QByteArray other;
        QBuffer otherBuffer(&other);
        QVERIFY(grey.save(&otherBuffer, "PNG"));
        QCOMPARE(check(other, picture.size()), std::nullopt);
        QCOMPARE(check("not a picture", picture.size()), std::nullopt);
    }

    // A folder that takes nothing and a full disk fail before the seconds a
    // 134 MP canvas takes to encode; the file there stays as it was.
    void aSaveThatCannotSucceedFailsAtOnce_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only") << true;
        QTest::newRow("full") << false;
    }

    void aSaveThatCannotSucceedFailsAtOnce()
    {
        QFETCH(bool, readOnly);
        const QString disk = path("disk");
        QDir().mkpath(disk);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", disk}) != 0)
            QSKIP("needs to mount a small tmpfs (root)");
        auto unmount = qScopeGuard([&] { QProcess::execute("umount", {disk}); });
        const QString old = disk + "/design.jpg";
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the old design");
        file.close();
        if (readOnly) {
            QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", disk}), 0);
        } else {
            QFile filler(disk + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) { }
        }

        startWithHugeCanvas();
        QElapsedTimer failed;
        failed.start();
        saveWhole(old);
        QVERIFY(f.waitForWork(2000));
        qInfo() << "failed after" << failed.elapsed() << "ms";
        QCOMPARE(f.platform->errors.size(), 1);
        const QString reason = f.platform->errors[0].section("：", 1);
        QVERIFY2(!hasEnglish(reason), qPrintable(reason));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the old design"));
    }

    // Escape or 取消 stop a long save at once; the encoder stops soon after
    // and leaves no file, not even a temporary one.
    void aLongSaveShowsProgressAndStops_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("copy"); // Ctrl+C in place of a save
        QTest::newRow("Escape") << true << false;
        QTest::newRow("取消") << false << false;
        QTest::newRow("Escape on a copy") << true << true;
    }

    void aLongSaveShowsProgressAndStops()
    {
        QFETCH(bool, escape);
        QFETCH(bool, copy);
        const QString folder = path(QTest::currentDataTag());
        QDir().mkpath(folder);
        startWithHugeCanvas();
        if (copy)
            f.command("copy")->trigger();
        else
            saveWhole(folder + "/whole.jpg");
        QVERIFY(f.program->worker.isBusy());
        // A copy may end before its progress shows, on a quick machine: it
        // is stopped while it runs.
        if (!copy)
            QTRY_VERIFY(progress() && progress()->isVisible());
        QVERIFY(f.program->worker.isBusy());
        QElapsedTimer back;
        back.start();
        if (escape)
            QTest::keyClick(&f.window(), Qt::Key_Escape);
        else
            QTest::mouseClick(progress()->findChild<QPushButton *>(), Qt::LeftButton);
        QVERIFY(!f.program->worker.isBusy());
        // Input is back, and the first press paints at once.
        f.press({100, 100});
        QCOMPARE(f.program->design.steps(), 2);
        qInfo() << "input back and a press painted after" << back.elapsed() << "ms";
        QVERIFY(back.elapsed() < 500);
        QVERIFY(!progress() || !progress()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(folder), QStringList(), 10000);
        QTest::qWait(200);
        QCOMPARE(filesIn(folder), QStringList());
        QVERIFY(f.platform->errors.isEmpty());
    }

    // Closing keeps the window until the save has ended, the file whole;
    // closing it again gives the save up.
    void closingDuringASaveWaitsForIt()
    {
        startWithHugeCanvas();
        f.window().show();
        saveWhole(path("closed.jpg"));
        QVERIFY(!f.window().close());
        QVERIFY(f.window().isVisible());
        QVERIFY(progress() && progress()->isVisible());
        QVERIFY(progress()->labelText().contains("关闭"));
        QVERIFY(f.waitForWork(60000));
        QTRY_VERIFY(!f.window().isVisible());
        QImageReader reader(path("closed.jpg"));
        QCOMPARE(reader.size(), QSize(13400, 10000));
        QVERIFY(!reader.read().isNull());
        QVERIFY(f.platform->errors.isEmpty());

        startWithHugeCanvas();
        f.window().show();
        const QString folder = path("closed twice");
        QDir().mkpath(folder);
        saveWhole(folder + "/whole.jpg");
        QVERIFY(!f.window().close());
        QVERIFY(f.window().close());
        QVERIFY(!f.program->worker.isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(folder), QStringList(), 10000);
    }
};

QTEST_MAIN(SavingTest)
#include "test_saving.moc"
