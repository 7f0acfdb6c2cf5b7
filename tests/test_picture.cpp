// The picture menu and saving, with the fake dialogs of the platform layer.
#include "support/ownsettings.h"
#include "support/programfixture.h"
#include "support/reference.h"
#include "support/stripes.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

using testsupport::stripes;

// Builds the canvas a test expects after a picture is loaded, to be compared with f.canvas() pixel
// for pixel. A null image gives the plain white board, which clearLeavesWhite relies on.
QImage onWhite(const QImage &picture)
{
    return testsupport::centredOnWhite(picture);
}

// For pixels that went through lossy JPEG, where exact colours cannot be expected; 40 is the
// tolerance handed to the shared helper.
bool near(QRgb a, QRgb b)
{
    return testsupport::near(a, b, 40);
}

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Comparing with a QByteArray compares the text; two bare char pointers would compare
    // addresses. For the other formats -1 asks for Qt's default quality.
    image.save(&buffer, format, format == QByteArray("webp") ? 100 : -1); // 100: lossless WebP
    return bytes;
}

// A JPEG whose EXIF says: turn me 90 degrees clockwise to show me upright.
QByteArray jpegTurnedClockwise(const QImage &image)
{
    const QByteArray jpeg = encode(image, "jpeg");
    // The length 0x0022 is 34 bytes and counts itself: 2 for the length, 6 for Exif, 8 for the
    // TIFF header, 2 for the count, 12 for the entry and 4 for the closing zeros. It must change
    // with any field added here, or a reader looks for the next marker in the wrong place.
    const QByteArray exif = QByteArray::fromHex("ffe10022"
                                                "457869660000" // Exif\0\0
                                                "4d4d002a00000008" // big-endian TIFF
                                                "0001" // one entry
                                                "011200030000000100060000" // orientation = 6
                                                "00000000");
    // The segment goes right behind the start marker, which is the first two bytes of a JPEG; the
    // rest follows unchanged.
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// A BMP header that claims width x height pixels and carries none.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    // The 54 bytes are 14 of file header, beginning with BM, and 40 of info header. Nothing
    // follows them, so a reader has just the claimed size to judge by.
    QByteArray bytes("BM");
    // BMP numbers are stored low byte first: 54 becomes 36 00 00 00 in hex.
    auto le32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [&](quint16 v) { bytes.append(char(v & 0xFF)).append(char(v >> 8)); };
    le32(54);
    le32(0);
    le32(54); // file size, reserved, pixel offset
    le32(40);
    le32(quint32(width));
    le32(quint32(height));
    le16(1);
    le16(24);
    le32(0);
    le32(0); // planes, bits, no compression, size
    le32(2835);
    le32(2835);
    le32(0);
    le32(0); // resolution, palette
    return bytes;
}

// Two frames of one pixel: red, then blue.
QByteArray animatedGif()
{
    return QByteArray::fromHex("474946383961"
                               "01000100"
                               "800000"
                               "ff0000"
                               "0000ff"
                               "2c0000000001000100"
                               "00"
                               "02"
                               "024401"
                               "00"
                               "2c0000000001000100"
                               "00"
                               "02"
                               "024c01"
                               "00"
                               "3b");
}

// Replaces whatever the file held, and closes it on return so that the program can read it at
// once. A failed check marks the test as failed but returns from this helper alone; the calling
// test runs on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The temporary folder lives as long as the test object, so the files of one test are still there
// in the next. A test has to overwrite the names it uses, filter for them, or compare with a
// listing taken beforehand.
class PictureTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Its platform records the dialogs and errors the program asks for and takes the answers to
    // dialogs from dialogAnswers, where nullopt means cancelled.
    testsupport::ProgramFixture f;

    QString path(const QString &name) const { return dir.filePath(name); }

    // One press at a fixed point of the board puts something on the design besides the picture, so
    // a test can tell whether the design was kept, cleared or saved.
    void paint() { f.press(QPoint(300, 200)); }
    // Chooses the file in the open dialog and waits until it has loaded.
    void open(const QString &file) { QVERIFY(f.open(file)); }
    void save(const QString &file) { f.save(file); }

private slots:
    // Needed for fullDiskKeepsTheOldFile, which rejects an error reason that contains Latin words.
    void initTestCase() { installQtTranslation(); }
    // Qt Test calls this before every test function and every data row. The tests count errors and
    // dialogs from zero, so each one needs a fresh start.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void openDialogIsTheWindowsOpenDialog()
    {
        f.command("changePicture")->trigger();
        QCOMPARE(f.platform->dialogs.size(), 1);
        QCOMPARE(f.platform->dialogs[0].settings.objectName, QString("通用对话框1"));
        QVERIFY(f.platform->dialogs[0].proposedName.isEmpty());
    }

    void opensLosslessPicturesExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("bmp") << "card.bmp" << QByteArray("bmp");
        QTest::newRow("png typed by name") << "card.png" << QByteArray("png");
        // The content decides how a picture is read, not the extension: BMP data under a .jpg name
        // must open just as exactly.
        QTest::newRow("bmp named .jpg") << "odd.jpg" << QByteArray("bmp");
        QTest::newRow("tiff") << "scan.tif" << QByteArray("tiff");
        QTest::newRow("lossless webp") << "web.webp" << QByteArray("webp");
    }

    void opensLosslessPicturesExactly()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        const QImage picture = stripes(40, 30);
        write(path(name), encode(picture, format));
        paint(); // cells on the old picture go with it
        open(path(name));
        QCOMPARE(f.canvas(), onWhite(picture));
        QVERIFY(f.platform->errors.isEmpty());
    }

    void oddButUsablePictures()
    {
        // One pixel shows as one pixel in the middle.
        write(path("dot.png"), encode(stripes(1, 1), "png"));
        open(path("dot.png"));
        QCOMPARE(f.canvas(), onWhite(stripes(1, 1)));

        // Spaces and Chinese in the name are just part of the name.
        write(path("我的 照片 (1).bmp"), encode(stripes(30, 20), "bmp"));
        open(path("我的 照片 (1).bmp"));
        QCOMPARE(f.canvas(), onWhite(stripes(30, 20)));

        // A JPEG cut off in the middle of its data shows what it holds.
        const QByteArray jpeg = encode(stripes(200, 160), "jpeg");
        write(path("cut.jpg"), jpeg.left(jpeg.size() * 2 / 3));
        open(path("cut.jpg"));
        QVERIFY(f.platform->errors.isEmpty());
        // The 200 x 160 picture starts at ((851 - 200) / 2, (543 - 160) / 2) = (325, 191). Ten
        // pixels further in lies the red at its top left, which is stored well before the cut.
        QVERIFY(near(f.canvas().pixel(325 + 10, 191 + 10), qRgb(230, 20, 20)));
    }

    void jpegIsShownUpright()
    {
        write(path("phone.jpg"), jpegTurnedClockwise(stripes(20, 10)));
        open(path("phone.jpg"));
        // Upright it is 10 wide and 20 high, the red half on top.
        const QPoint topLeft((851 - 10) / 2, (543 - 20) / 2);
        QVERIFY(near(f.canvas().pixel(topLeft + QPoint(5, 3)), qRgb(230, 20, 20)));
        QVERIFY(near(f.canvas().pixel(topLeft + QPoint(5, 16)), qRgb(20, 20, 230)));
        // The picture starts at (420, 261), so this looks at (417, 266), just left of it. Without
        // the turn it would be 20 x 10 from (415, 266) on and cover that pixel.
        QCOMPARE(f.canvas().pixel(topLeft + QPoint(-3, 5)), qRgb(255, 255, 255));
    }

    void animatedGifShowsItsFirstFrame()
    {
        write(path("blink.gif"), animatedGif());
        open(path("blink.gif"));
        // A single pixel lands on (851 - 1) / 2 = 425 and (543 - 1) / 2 = 271. Its right neighbour
        // must stay white, which shows that the picture is not enlarged.
        QCOMPARE(f.canvas().pixel(425, 271), qRgb(255, 0, 0));
        QCOMPARE(f.canvas().pixel(426, 271), qRgb(255, 255, 255));
    }

    void unusableFileKeepsTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: no such file
        QTest::newRow("not a picture") << "notes.jpg" << QByteArray("just some text");
        // Forty bytes end before any pixel data, so there is nothing to show, unlike the JPEG cut
        // at two thirds in oddButUsablePictures.
        QTest::newRow("truncated jpeg") << "cut.jpg" << encode(stripes(40, 30), "jpeg").left(40);
        // No other test may create gone.jpg, because the folder is shared.
        QTest::newRow("missing") << "gone.jpg" << QByteArray();
        // At 4 bytes a pixel, 40000 x 40000 comes to 6.4 GB.
        QTest::newRow("too large for memory") << "huge.bmp" << bmpHeader(40000, 40000);
        QTest::newRow("0 x 0") << "empty.bmp" << bmpHeader(0, 0);
        // The message must carry the name exactly as it is, not escaped:
        // messagesShowNamesAsPlainText checks that it is then shown as plain text.
        QTest::newRow("markup in the name") << "<img src=x>.jpg" << QByteArray("text");
    }

    void unusableFileKeepsTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        if (!bytes.isEmpty())
            write(path(name), bytes);
        paint();
        const QImage design = f.canvas();
        open(path(name));
        QCOMPARE(f.canvas(), design);
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY(f.platform->errors[0].contains(name));
    }

    void clearLeavesWhite()
    {
        paint();
        f.command("clearPicture")->trigger();
        QCOMPARE(f.canvas(), onWhite({}));
    }

    void cancelChangesNothing()
    {
        paint();
        const QImage design = f.canvas();
        // Earlier tests may have left files here, so the listing is compared with itself and not
        // with an empty folder.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        f.command("changePicture")->trigger(); // no answer: cancelled
        f.platform->dialogAnswers = {std::nullopt};
        QTest::mouseClick(f.units().saveButton, Qt::LeftButton);
        QCOMPARE(f.canvas(), design);
        QVERIFY(f.platform->errors.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
    }

    void saveProposesTheBareName()
    {
        save(path("x.png"));
        QCOMPARE(f.platform->dialogs.last().settings.objectName, QString("通用对话框2"));
        // The whole string is compared, so a folder in front of the name would fail.
        QCOMPARE(f.platform->dialogs.last().proposedName, QString("Quenlor团队Brimlow.jpg"));
    }

    void savedPngHoldsEveryPixel()
    {
        paint();
        save(path("design.png"));
        QImageReader reader(path("design.png"));
        QCOMPARE(reader.format(), QByteArray("png"));
        // QCOMPARE on images compares the pixel format too, and the reader may choose another one
        // than the canvas has.
        QCOMPARE(reader.read().convertToFormat(QImage::Format_RGB32), f.canvas());
    }

    void encodingFollowsTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpg") << "Quenlor团队Brimlow.jpg" << QByteArray("jpeg");
        QTest::newRow("JPEG") << "design.JPEG" << QByteArray("jpeg");
        QTest::newRow("bmp") << "design.bmp" << QByteArray("bmp");
        QTest::newRow("no extension") << "design" << QByteArray("jpeg");
        QTest::newRow("unknown extension") << "design.final" << QByteArray("jpeg");
        QTest::newRow("webp") << "design.webp" << QByteArray("webp");
        QTest::newRow("tif") << "design.tif" << QByteArray("tiff");
        QTest::newRow("tiff") << "design.tiff" << QByteArray("tiff");
    }

    void encodingFollowsTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        save(path(name));
        QVERIFY(f.platform->errors.isEmpty());
        // The filter matches the exact name. If saving "design" added an extension, the list would
        // come back empty and the comparison fail.
        QCOMPARE(QDir(dir.path()).entryList({name}, QDir::Files), QStringList(name)); // name kept
        QImageReader reader(path(name));
        // Without this the reader would let the extension guide it, and the test would not prove
        // what was really written.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), QSize(851, 543));
    }

    // Formats Qt cannot write, and those it writes only as icons or in
    // black and white or grey, are refused before the file is touched.
    void formatsThatCannotHoldTheDesignAreRefused_data()
    {
        QTest::addColumn<QString>("suffix");
        for (const char *suffix : {"gif", "ico", "cur", "icns", "xbm", "pbm", "pgm", "wbmp", "heic",
                                   "heif", "avif", "jxl", "psd"})
            QTest::newRow(suffix) << suffix;
    }

    void formatsThatCannotHoldTheDesignAreRefused()
    {
        QFETCH(QString, suffix);
        const QString existing = path("design." + suffix);
        write(existing, "the old file");
        save(existing);
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY(f.platform->errors[0].contains("." + suffix));
        QVERIFY(f.platform->errors[0].contains("JPEG、PNG、BMP、WebP、TIFF"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Opening the target for writing before refusing it would already have emptied it.
        QCOMPARE(file.readAll(), QByteArray("the old file"));
    }

    void failedWriteIsReportedAndKeepsTheOldFile()
    {
        save(path("no such folder/design.png"));
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY(f.platform->errors[0].contains("no such folder/design.png"));
        f.platform->errors.clear();

        write(path("file"), "a regular file");
        save(path("file/design.png")); // its parent is a regular file: fails even for root
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY(f.platform->errors[0].contains("design.png"));

        write(path("old.jpg"), "the old design");
        // Just the folder loses its write permission, the file keeps its own. So the save must
        // fail because it cannot create or rename anything in the folder, and may not fall back to
        // writing into the old file.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        save(path("old.jpg"));
        // Restored before the checks: a failed check leaves the function at once, and later tests
        // need to write here.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (geteuid() != 0) { // root writes into read-only folders; the full disk below covers it
            // The first error was cleared above; these two are the one for file/design.png and the
            // one for old.jpg.
            QCOMPARE(f.platform->errors.size(), 2);
            QFile old(path("old.jpg"));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("the old design"));
        }
    }

    // Saving onto a device, a pipe or a link to one, made here, is refused
    // and leaves it as it was: a device node only where the test may make one.
    void aTargetThatIsNoFileIsRefused_data()
    {
        QTest::addColumn<QString>("make"); // makes `target` in the test's folder
        QTest::newRow("a link to a device") << "mknod target c 1 3";
        QTest::newRow("a link to a FIFO") << "mkfifo target";
        QTest::newRow("a link to a folder") << "mkdir target";
    }

    void aTargetThatIsNoFileIsRefused()
    {
        QFETCH(QString, make);
        if (make.startsWith("mknod") && geteuid() != 0)
            QSKIP("only root makes a device node");
        // A folder of its own for each row, as making target or x.png a second time would fail.
        QTemporaryDir own;
        // The folder is passed as $0 instead of being pasted into the script, so no character in
        // its path needs quoting.
        QCOMPARE(QProcess::execute(
                     "sh", {"-c", "cd \"$0\" && " + make + " && ln -s target x.png", own.path()}),
                 0);
        save(own.filePath("x.png"));
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY2(f.platform->errors[0].contains("不是普通文件"), qPrintable(f.platform->errors[0]));
        // Saving by renaming a new file over x.png would have replaced the link itself.
        QVERIFY(QFileInfo(own.filePath("x.png")).isSymLink());
        // Still what it was.
        QCOMPARE(QProcess::execute(
                     "sh",
                     {"-c", "cd \"$0\" && { test -c target || test -p target || test -d target; }",
                      own.path()}),
                 0);
    }

    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("small");
        // A small file can fit in a write buffer and fail as late as the flush, while a large one
        // fails in the middle of writing.
        QTest::newRow("small write (white board)") << true;
        QTest::newRow("large write (the sample)") << false;
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(bool, small);
        const QString disk = path("disk");
        QDir().mkpath(disk);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=128k", "tmpfs", disk}) != 0)
            QSKIP("needs to mount a small tmpfs (root)");
        // Runs on every way out, including a failed check, so that the next row can mount again
        // and the folder can be removed. It is declared before the QFile objects and so destroyed
        // after them: a file still open would keep the disk busy.
        auto unmount = qScopeGuard([&] { QProcess::execute("umount", {disk}); });
        const QString old = disk + "/design.png";
        write(old, "the old design");
        QFile filler(disk + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // The flush matters, since write() alone may just fill QFile's buffer and report success.
        // With 128 KB in all, the loop ends after at most 32 blocks of 4 KB.
        while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) { }
        filler.close();
        if (small)
            f.command("clearPicture")->trigger();

        save(old);
        QCOMPARE(f.platform->errors.size(), 1);
        // The reason is Chinese, with Qt's translation or our own words.
        const QString reason = f.platform->errors[0].section("：", 1);
        // The reason is what follows the first full-width colon; the part before it is left out
        // because it may hold the path, which has Latin letters. Three such letters in a row count
        // as an untranslated word.
        QVERIFY2(!reason.contains(QRegularExpression("[A-Za-z]{3,}")), qPrintable(reason));
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the old design"));
        // The two are design.png and filler. Hidden files are listed as well, so a leftover
        // temporary file would be noticed.
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void noMetadataReachesTheSavedFile()
    {
        // A photo with GPS, a thumbnail of the unhidden picture and a comment.
        write(path("thumb.jpg"), encode(stripes(16, 12), "jpeg"));
        write(path("photo.jpg"), encode(stripes(120, 90), "jpeg"));
        // A missing exiftool fails the test instead of skipping it: execute() then returns a
        // negative number.
        const int tagged = QProcess::execute(
            "exiftool",
            {"-q", "-overwrite_original", "-GPSLatitude=48.8584", "-GPSLatitudeRef=N",
             "-GPSLongitude=2.2945", "-GPSLongitudeRef=E", "-Comment=secret comment",
             "-ThumbnailImage<=" + path("thumb.jpg"), path("photo.jpg")});
        QCOMPARE(tagged, 0);
        QImage png = stripes(40, 30);
        png.setText("Author", "secret author");
        write(path("text.png"), encode(png, "png"));

        for (const QString &source : {QString("photo.jpg"), QString("text.png")}) {
            open(path(source));
            QVERIFY(f.platform->errors.isEmpty());
            for (const char *target : {"out.jpg", "out.png", "out.webp", "out.tiff"}) {
                save(path(target));
                QFile file(path(target));
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                // The last three are the PNG chunk types for text. The raw bytes are searched, so
                // a leak shows even where Qt's readers would ignore it.
                for (const char *leak : {"Exif", "GPS", "secret", "tEXt", "zTXt", "iTXt"})
                    QVERIFY2(!bytes.contains(leak), leak);
                QVERIFY(QImage(path(target)).textKeys().isEmpty());
            }
        }
    }

    void messagesShowNamesAsPlainText()
    {
        const QString text = "无法打开图片“<img src=x>.jpg”";
        QString shown;
        // Starts as AutoText so that the last check fails if the box was not found.
        Qt::TextFormat format = Qt::AutoText;
        // showError blocks while the box is open, so the timer has to be set first; it fires
        // inside the box's own event loop. Accepting the box there is what lets showError return.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->text();
            format = box->textFormat();
            box->accept();
        });
        QtPlatform().showError(nullptr, text);
        QCOMPARE(shown, text);
        QCOMPARE(format, Qt::PlainText);
    }
};

QTEST_MAIN(PictureTest)
#include "test_picture.moc"
