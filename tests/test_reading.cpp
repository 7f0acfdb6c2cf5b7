// Reading pictures: only the centre the board shows is decoded, and it is
// exactly the centre of the whole picture, whatever the orientation.
#include "pictures/reading.h"
#include "support/heifwriter.h"
#include "support/jpegwriter.h"
#include "support/pngchunks.h"
#include "support/reference.h"

#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QtEndian>

#include <sys/resource.h>

namespace {

using testsupport::bigEndian;
using testsupport::pngChunk;

// Big enough that the board shows only part of it, small enough to be quick.
QRgb gradient(int x, int y)
{
    // Neighbours differ along both axes, so a crop that is one pixel off shows: (0, 0) is (0, 0,
    // 0), (1, 0) is (7, 0, 3) and (0, 1) is (0, 5, 3).
    return qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256);
}

QImage shownOnBoard(const QImage &picture)
{
    return testsupport::centredOnWhite(picture);
}

// Four flat quadrants, red, green, blue and yellow: any turn or mirror shows.
QImage quadrants(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool right = x >= size.width() / 2, bottom = y >= size.height() / 2;
            image.setPixel(x, y,
                           bottom ? (right ? qRgb(230, 220, 20) : qRgb(20, 20, 230))
                                  : (right ? qRgb(20, 200, 20) : qRgb(230, 20, 20)));
        }
    return image;
}

// A stored picture as EXIF orientation `orientation` says to show it.
QImage shownAs(const QImage &stored, int orientation)
{
    // Orientations 5 to 7 start from this quarter turn. For 5, a stored pixel (x, y) of a picture
    // of height h moves to (h - 1 - y, x), and the mirroring then takes it to (y, x): the axes are
    // swapped.
    const QImage turned = stored.transformed(QTransform().rotate(90)); // a quarter clockwise
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        return turned.mirrored(true, false);
    case 6:
        return turned;
    case 7:
        return turned.mirrored(false, true);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

QImage fullDecode(const QString &path)
{
    // The limit is the whole program's: lift it for this decode only.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    QImageReader reader(path);
    // Makes Qt apply the EXIF orientation, so the result is upright like that of
    // picturefile::read.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    QImageReader::setAllocationLimit(limit);
    return picture;
}

// A PNG that claims width x height and holds no pixels.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // The data chunk is a valid zlib stream, but of 64 bytes, where 20000 x 15000 pixels of 4
    // bytes would need 1.2 GB.
    return QByteArray::fromHex("89504e470d0a1a0a")
        + pngChunk("IHDR" + bigEndian(width) + bigEndian(height)
                   + QByteArray::fromHex("0806000000")) // 8-bit RGBA
        + pngChunk("IDAT" + qCompress(QByteArray(64, 0)).mid(4)) // qCompress adds a length
        + pngChunk("IEND");
}

bool near(QRgb a, QRgb b)
{
    return testsupport::near(a, b, 24);
}

} // namespace

// The tests write a file into the folder and hand it to picturefile::read. They expect an empty
// error on success, and a null picture with a message on failure.
class ReadingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void centreEqualsTheFullDecodeInEveryOrientation_data()
    {
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<int>("orientation");
        // Differences from the board's 851 x 543: odd and even, each way.
        const QList<std::pair<const char *, QSize>> sizes = {
            {"odd-odd", {1000, 700}},     {"even-even", {1001, 701}},
            {"odd-even", {1000, 701}},    {"wider only", {1002, 400}},
            {"taller only", {500, 1001}}, {"smaller than the board", {400, 301}},
        };
        // An odd difference cannot be halved evenly: 1000 - 851 = 149 leaves 74 pixels on one side
        // and 75 on the other. Mirroring swaps the sides, so a crop worked out on the stored
        // picture without regard to the orientation would be one pixel off.
        for (const auto &[name, size] : sizes)
            for (int orientation = 1; orientation <= 8; ++orientation)
                QTest::addRow("%s, orientation %d", name, orientation) << size << orientation;
    }

    void centreEqualsTheFullDecodeInEveryOrientation()
    {
        QFETCH(QSize, upright);
        QFETCH(int, orientation);
        // Orientations 5 to 8 turn the picture a quarter: it is stored on its side.
        const QSize stored = orientation >= 5 ? upright.transposed() : upright;
        const QString path = dir.filePath(QStringLiteral("o%1-%2x%3.jpg")
                                              .arg(orientation)
                                              .arg(upright.width())
                                              .arg(upright.height()));
        QVERIFY(testsupport::writeJpeg(path, stored, gradient));
        // With -n exiftool takes the orientation as a bare number instead of its descriptive text.
        QCOMPARE(QProcess::execute("exiftool",
                                   {"-q", "-overwrite_original", "-n",
                                    QStringLiteral("-Orientation=%1").arg(orientation), path}),
                 0);

        const picturefile::ReadResult result = picturefile::read(path, testsupport::boardSize);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.fullSize, upright);
        const QImage whole = fullDecode(path);
        QCOMPARE(whole.size(), upright);
        // The size must be that of the crop, which shows that the reader did not simply return the
        // whole picture.
        QCOMPARE(result.picture.size(),
                 picturefile::centreCrop(upright, testsupport::boardSize).size());
        // Exact equality is fair although JPEG is lossy, because both sides decode the same stored
        // data.
        QCOMPARE(shownOnBoard(result.picture), shownOnBoard(whole));
    }

    void hugePhotosOpenAndShowTheirCentre_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("progressive");
        // Decoded whole at 4 bytes a pixel, this one takes 192 MB and the next 432 MB.
        QTest::newRow("48 MP") << QSize(8000, 6000) << false;
        QTest::newRow("108 MP") << QSize(12000, 9000) << false;
        // A progressive JPEG spreads every row over several scans, so the centre cannot be had by
        // stopping after the rows that hold it.
        QTest::newRow("48 MP progressive") << QSize(8000, 6000) << true;
    }

    void hugePhotosOpenAndShowTheirCentre()
    {
        QFETCH(QSize, size);
        QFETCH(bool, progressive);
        const QString path = dir.filePath("huge.jpg");
        QVERIFY(testsupport::writeJpeg(path, size, testsupport::squares,
                                       progressive ? testsupport::Scans::Progressive
                                                   : testsupport::Scans::Baseline));
        const picturefile::ReadResult result = picturefile::read(path, testsupport::boardSize);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.picture.size(), testsupport::boardSize);
        QCOMPARE(result.fullSize, size);
        // Board pixel (x, y) is picture pixel (x, y) + the centre's corner;
        // check the middle of a few squares.
        const QPoint corner = picturefile::centreCrop(size, testsupport::boardSize).topLeft();
        const QImage shown = shownOnBoard(result.picture);
        for (const QPoint at :
             {QPoint(100, 100), QPoint(425, 271), QPoint(750, 440), QPoint(100, 440)}) {
            // For 8000 x 6000 the corner is (3574, 2728), so board point (100, 100) is picture
            // point (3674, 2828). Its 64-pixel square has its middle at (3680, 2848), which is
            // (106, 120) on the board. The middle is at most 32 pixels away from the point each
            // way, so it stays on the board, and it is far from the edges that JPEG blurs.
            const QPoint inPicture = at + corner;
            const QPoint middle((inPicture.x() / 64) * 64 + 32, (inPicture.y() / 64) * 64 + 32);
            QVERIFY(
                near(shown.pixel(middle - corner), testsupport::squares(middle.x(), middle.y())));
        }
    }

    void heicAndAvifOpenUpright_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("orientation");
        // The codec travels through the table as an int and is cast back in the test.
        for (const auto codec : {testsupport::HeifCodec::Hevc, testsupport::HeifCodec::Av1})
            for (int orientation = 1; orientation <= 8; ++orientation)
                QTest::addRow("%s, orientation %d",
                              codec == testsupport::HeifCodec::Hevc ? "HEIC" : "AVIF", orientation)
                    << int(codec) << orientation;
    }

    void heicAndAvifOpenUpright()
    {
        QFETCH(int, codec);
        QFETCH(int, orientation);
        // Not square, so a missing quarter turn already shows in the size: orientations 5 to 8
        // must give 48 x 64.
        const QImage stored = quadrants({64, 48});
        const QString path = dir.filePath("photo.heif");
        QVERIFY(testsupport::writeHeif(path, stored, testsupport::HeifCodec(codec), orientation));
        const picturefile::ReadResult result = picturefile::read(path, testsupport::boardSize);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        const QImage expected = shownAs(stored, orientation);
        QCOMPARE(result.fullSize, expected.size());
        QCOMPARE(result.picture.size(), expected.size());
        // Within the codec's loss: the corner of every quadrant its colour.
        const QImage shown = result.picture.convertToFormat(QImage::Format_RGB32);
        // Each point lies 8 pixels in from two edges, away from the borders between quadrants,
        // where compression mixes the colours.
        for (const QPoint at :
             {QPoint(8, 8), QPoint(expected.width() - 9, 8), QPoint(8, expected.height() - 9),
              QPoint(expected.width() - 9, expected.height() - 9)})
            QVERIFY2(near(shown.pixel(at), expected.pixel(at)),
                     qPrintable(QString("at %1, %2").arg(at.x()).arg(at.y())));
    }

    void truncatedHeicGetsTheUsualMessage()
    {
        const QString whole = dir.filePath("whole.heic");
        QVERIFY(testsupport::writeHeif(whole, quadrants({64, 48}), testsupport::HeifCodec::Hevc));
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString cut = dir.filePath("cut.heic");
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() / 2));
        out.close();
        const picturefile::ReadResult result = picturefile::read(cut, testsupport::boardSize);
        // Half a HEIC gives no picture at all, not a partial one.
        QVERIFY(result.picture.isNull());
        QCOMPARE(result.error, QString("无法读取图像数据"));
    }

    void tooLargeToDecodeSaysItsSize()
    {
        const QString path = dir.filePath("poster.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngHeader(20000, 15000));
        file.close();
        const picturefile::ReadResult result = picturefile::read(path, testsupport::boardSize);
        QVERIFY(result.picture.isNull());
        QVERIFY2(result.error.contains("图片太大") && result.error.contains("20000 × 15000"),
                 qPrintable(result.error));
    }

    // libheif refuses such a picture before its size is known: the size is
    // said all the same.
    void heicClaimingAHugeSizeSaysItsSize()
    {
        const QString small = dir.filePath("small.heic");
        QVERIFY(testsupport::writeHeif(small, quadrants({64, 48}), testsupport::HeifCodec::Hevc));
        QFile file(small);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("ispe"));
        // An ispe box holds its type, 4 bytes of version and flags, then width and height as
        // 32-bit big-endian numbers, hence the offsets 8 and 12. There may be several, and all of
        // them are changed. Overwriting in place keeps the file's other lengths and offsets right.
        for (qsizetype ispe = bytes.indexOf("ispe"); ispe > 0;
             ispe = bytes.indexOf("ispe", ispe + 1)) {
            qToBigEndian(quint32(60000), bytes.data() + ispe + 8); // after its version and flags
            qToBigEndian(quint32(60000), bytes.data() + ispe + 12);
        }
        const QString huge = dir.filePath("huge.heic");
        QFile out(huge);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const picturefile::ReadResult result = picturefile::read(huge, testsupport::boardSize);
        QVERIFY(result.picture.isNull());
        QVERIFY2(result.error.contains("图片太大") && result.error.contains("60000 × 60000"),
                 qPrintable(result.error));
    }

    void pictureThatMemoryCannotHoldSaysSo()
    {
#ifdef __SANITIZE_ADDRESS__
        QSKIP("the address sanitizer reserves more address space than any limit leaves");
#endif
        // 5000 x 5000 white: 100 MB decoded (within the allocation limit), a
        // few hundred kilobytes stored.
        QImage white(5000, 5000, QImage::Format_RGB32);
        white.fill(Qt::white);
        const QString path = dir.filePath("white.png");
        QVERIFY(white.save(path));
        // Freed before the address space is measured, so that the figure does not include 100 MB
        // which the decoder could then take again.
        white = {};
        const picturefile::Extent whole(testsupport::boardSize, qint64(1) << 30);

        rlimit before{};
        QVERIFY(getrlimit(RLIMIT_AS, &before) == 0);
        QFile status("/proc/self/status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray all = status.readAll();
        // Skips the 7 characters of "VmSize:". The rest of the line is a number and its unit, kB,
        // hence the split at the space and the factor 1024.
        const qsizetype at = all.indexOf("VmSize:") + 7;
        const rlim_t used
            = rlim_t(all.mid(at, all.indexOf('\n', at) - at).trimmed().split(' ')[0].toLongLong())
            * 1024;
        // Leaves 64 MB above what is in use, less than the 100 MB the decoded picture needs. The
        // hard limit is kept as it was, because an ordinary process could not raise it again.
        const rlimit tight{used + (64 << 20), before.rlim_max};
        QVERIFY(setrlimit(RLIMIT_AS, &tight) == 0);
        const picturefile::ReadResult result = picturefile::read(path, whole);
        // Lifted before the checks, which need memory themselves and may leave the function early.
        setrlimit(RLIMIT_AS, &before);
        QVERIFY(result.picture.isNull());
        QCOMPARE(result.error, QString("内存不足，无法读取图片"));
    }
};

QTEST_MAIN(ReadingTest)
#include "test_reading.moc"
