// brimlow-batch, the real program, on folders of pictures drawn at test time:
// each written exactly as the window's 自动打码 and 保存整张图片 write it, the
// originals untouched, bad pictures reported and the rest written, nothing
// overwritten unless asked, and a run stopped by SIGINT leaves whole files.
#include "app/startup.h"
#include "support/pngchunks.h"
#include "support/programfixture.h"
#include "support/screens.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

namespace {

struct Run {
    int exitCode = -1;
    QString errors;
};

Run batch(const QStringList &arguments)
{
    QProcess process;
    process.start(BRIMLOW_BATCH, arguments);
    if (!process.waitForFinished(300000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
        ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
        : QByteArray();
}

// Every file under the folder, by its path, with its digest.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = digestOf(path);
    }
    return files;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QJsonObject entryFor(const QJsonArray &report, const QString &input)
{
    for (const QJsonValue &entry : report)
        if (entry["input"].toString().endsWith(input))
            return entry.toObject();
    return {};
}

} // namespace

class BatchTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

    // Drawn once for all the tests.
    const QList<testsupport::Screen> screens = testsupport::screens();

    // The first screen whose name starts so; none, which saves as no file,
    // where there is no such screen.
    QImage screen(const QString &start) const
    {
        const auto found
            = std::find_if(screens.begin(), screens.end(),
                           [&](const testsupport::Screen &s) { return s.name.startsWith(start); });
        return found != screens.end() ? found->picture : QImage();
    }

    // Pictures of the kinds people share: screens with and without anything
    // private, one saved as JPEG, a photo, one in a subfolder.
    QString drawFolder(const QString &name)
    {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder + "/sub");
        screen("chat").save(folder + "/chat.png");
        screen("order page").save(folder + "/order.jpg", "JPG", 90);
        screen("news page").save(folder + "/news.png");
        screen("delivery label").save(folder + "/sub/label.png");
        QFile::copy("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg",
                    folder + "/photo.jpg");
        return folder;
    }

private slots:
    void cleanup() { f.stop(); }

    void coversAFolderAsTheWindowDoes()
    {
        const QString folder = drawFolder("pictures");
        // What is wrong with a picture is said, and the others go on.
        write(folder + "/notes.png", "not a picture at all");
        write(folder + "/empty.jpg", {});
        QFile whole(folder + "/chat.png");
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray truncated = whole.readAll();
        write(folder + "/truncated.png", truncated.left(truncated.size() / 3));
        using testsupport::bigEndian;
        write(folder + "/huge.png",
              QByteArray::fromHex("89504e470d0a1a0a")
                  + testsupport::pngChunk("IHDR" + bigEndian(30000) + bigEndian(30000)
                                          + QByteArray::fromHex("0806000000"))
                  + testsupport::pngChunk("IDAT" + qCompress(QByteArray(64, 0)).mid(4))
                  + testsupport::pngChunk("IEND"));
        const QMap<QString, QByteArray> originals = filesUnder(folder);
        const QString report = dir.filePath("report.json");

        const Run run = batch({"-r", "--report", report, folder});
        QCOMPARE(run.exitCode, 1);

        // The originals are as they were; beside each picture with something
        // private, its covered copy.
        QMap<QString, QByteArray> after = filesUnder(folder);
        for (auto it = originals.begin(); it != originals.end(); ++it)
            QCOMPARE(after.take(it.key()), it.value());
        QStringList written = after.keys();
        for (QString &path : written)
            path = QDir(folder).relativeFilePath(path);
        QCOMPARE(written,
                 QStringList(
                     {"chat_打码.png", "order_打码.jpg", "photo_打码.jpg", "sub/label_打码.png"}));

        QFile reportFile(report);
        QVERIFY(reportFile.open(QIODevice::ReadOnly));
        const QJsonArray entries = QJsonDocument::fromJson(reportFile.readAll()).array();
        QCOMPARE(entries.size(), 9);
        // In the order the pictures were found, though the largest went first.
        QStringList inputs;
        for (const QJsonValue &entry : entries)
            inputs.append(entry["input"].toString());
        QStringList found = inputs;
        std::sort(found.begin(), found.end());
        QCOMPARE(inputs, found);
        for (const char *bad : {"notes.png", "empty.jpg", "truncated.png", "huge.png"}) {
            const QJsonObject entry = entryFor(entries, bad);
            QCOMPARE(entry["status"].toString(), QString("failed"));
            QVERIFY2(!entry["reason"].toString().isEmpty(), bad);
            QVERIFY2(run.errors.contains(QString(bad) + "：失败："), qPrintable(run.errors));
        }
        QCOMPARE(entryFor(entries, "news.png")["status"].toString(), QString("unchanged"));
        QCOMPARE(entryFor(entries, "news.png")["covered"].toObject(), QJsonObject());
        QCOMPARE(entryFor(entries, "photo.jpg")["covered"].toObject(), QJsonObject({{"face", 1}}));
        const QJsonObject chat = entryFor(entries, "/chat.png");
        QCOMPARE(chat["status"].toString(), QString("written"));
        QCOMPARE(chat["width"].toInt(), 1920);
        QCOMPARE(chat["height"].toInt(), 1080);
        QVERIFY(chat["covered"].toObject()["mobile"].toInt() >= 2);

        // Each copy is what the window makes of the same picture.
        f.start();
        for (const char *name : {"/chat.png", "/order.jpg", "/photo.jpg", "/sub/label.png"}) {
            const QString original = entryFor(entries, name)["input"].toString();
            const QString copy = entryFor(entries, name)["output"].toString();
            QVERIFY(f.open(original));
            f.command("autoRedact")->trigger();
            QVERIFY(f.waitForWork(120000));
            const QString windows = dir.filePath("window." + QFileInfo(copy).suffix());
            f.platform->dialogAnswers = {windows};
            f.command("saveWholePicture")->trigger();
            QVERIFY(f.waitForWork(60000));
            QCOMPARE(f.platform->errors, QStringList());
            QCOMPARE(QImage(copy), QImage(windows));
            f.undo();
        }

        // Run again: nothing is written over what is there.
        const QMap<QString, QByteArray> firstRun = filesUnder(folder);
        const Run again = batch({"-r", "--report", report, folder});
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(filesUnder(folder), firstRun);
        QFile secondReport(report);
        QVERIFY(secondReport.open(QIODevice::ReadOnly));
        const QJsonArray second = QJsonDocument::fromJson(secondReport.readAll()).array();
        QCOMPARE(entryFor(second, "/chat.png")["status"].toString(), QString("skipped"));
    }

    void writesIntoAFolderOfItsOwn()
    {
        const QString folder = drawFolder("into");
        const QString out = dir.filePath("covered");
        QCOMPARE(batch({"-r", "-o", out, "--suffix", "", folder}).exitCode, 0);
        QVERIFY(QFileInfo::exists(out + "/chat.png"));
        QVERIFY(QFileInfo::exists(out + "/sub/label.png"));
        QVERIFY(!QFileInfo::exists(out + "/news.png")); // nothing to cover
        // Inside the folder covered, the copies are not covered again on the
        // next run.
        const QString inside = folder + "/covered";
        const QString report = dir.filePath("inside.json");
        for (int run = 0; run < 2; ++run)
            QCOMPARE(
                batch({"-r", "-o", inside, "--suffix", "", "--report", report, folder}).exitCode,
                0);
        QVERIFY(QFileInfo::exists(inside + "/chat.png"));
        QFile reportFile(report);
        QVERIFY(reportFile.open(QIODevice::ReadOnly));
        const QJsonArray second = QJsonDocument::fromJson(reportFile.readAll()).array();
        QCOMPARE(second.size(), 5);
        for (const QJsonValue &entry : second)
            QVERIFY2(!entry["input"].toString().startsWith(inside),
                     qPrintable(entry["input"].toString()));
        // The input itself is never the output.
        const Run over = batch({"--suffix", "", "--overwrite", folder + "/chat.png"});
        QCOMPARE(over.exitCode, 2);
    }

    // Pictures run in parallel, so which copy may take a name is settled
    // before any is written, in the order the pictures are given.
    void writesEachCopyOnce()
    {
        const QString folder = dir.filePath("once");
        for (const char *sub : {"/a", "/b", "/c"})
            QDir().mkpath(folder + sub);
        screen("chat").save(folder + "/a/x.png");
        screen("order page").save(folder + "/b/x.png");
        screen("chat").save(folder + "/c/y.png");
        screen("order page").save(folder + "/c/y_打码.png"); // a picture of that name given too
        const QMap<QString, QByteArray> originals = filesUnder(folder);
        const QString out = folder + "/out";
        const QString report = dir.filePath("once.json");

        // A picture named twice is handled once; of two pictures of one
        // name in different folders, the second is not written into the
        // first's copy.
        const Run clash = batch({"--overwrite", "-o", out, "--report", report, folder + "/a",
                                 folder + "/a/x.png", folder + "/b"});
        QCOMPARE(clash.exitCode, 1);
        QFile reportFile(report);
        QVERIFY(reportFile.open(QIODevice::ReadOnly));
        const QJsonArray entries = QJsonDocument::fromJson(reportFile.readAll()).array();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0]["status"].toString(), QString("written"));
        QCOMPARE(entries[1]["status"].toString(), QString("failed"));
        QVERIFY(entries[1]["reason"].toString().contains("a/x.png"));
        QCOMPARE(QImage(out + "/x_打码.png").size(), screen("chat").size());
        QCOMPARE(digestOf(out + "/x_打码.png"), digestOf(entries[0]["output"].toString()));

        // A copy never goes over another picture given, asked to overwrite
        // or not.
        const Run over = batch({"--overwrite", folder + "/c/y.png", folder + "/c/y_打码.png"});
        QCOMPARE(over.exitCode, 0);
        QVERIFY2(over.errors.contains("y.png：跳过："), qPrintable(over.errors));
        QVERIFY(QFileInfo::exists(folder + "/c/y_打码_打码.png"));
        QMap<QString, QByteArray> after = filesUnder(folder);
        for (auto it = originals.begin(); it != originals.end(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
    }

    void checksWithoutWriting()
    {
        const QString folder = drawFolder("check");
        const QMap<QString, QByteArray> before = filesUnder(folder);
        QCOMPARE(batch({"--check", "-r", folder}).exitCode, 3);
        QCOMPARE(batch({"--check", folder + "/news.png"}).exitCode, 0);
        QCOMPARE(filesUnder(folder), before);
        // Standard error holds the progress and nothing else, also where the
        // libraries beneath have something to say: this screen's layout asks
        // Leptonica about a box beyond a band's edge.
        screen("e-mail client, DejaVu Sans Mono").save(folder + "/mail.png");
        const Run checked = batch({"--check", folder + "/mail.png"});
        QCOMPARE(checked.exitCode, 3);
        QCOMPARE(checked.errors.count('\n'), 1);
        QVERIFY2(checked.errors.startsWith("[1/1] "), qPrintable(checked.errors));
        QCOMPARE(batch({"--jobs", "0", folder}).exitCode, 2);
        QCOMPARE(batch({}).exitCode, 2);
        const Run help = batch({"--help"});
        QCOMPARE(help.exitCode, 0);
    }

    // Three pictures given to the window at once: all covered and saved
    // beside their originals, the first shown; or only the first opened.
    void severalPicturesInTheWindow()
    {
        const QString folder = drawFolder("window");
        const QStringList three
            = {folder + "/chat.png", folder + "/order.jpg", folder + "/sub/label.png"};
        f.platform = std::make_unique<FakePlatform>();
        f.platform->confirmAnswer = true;
        f.program.reset();
        f.program = std::make_unique<Program>(Program::defaultSettings());
        ::start(*f.program, *f.platform, three);
        QVERIFY(f.waitForWork(300000));
        QCOMPARE(f.platform->questions.size(), 1);
        QVERIFY(f.platform->questions[0].contains("3 张图片"));
        for (const char *copy : {"/chat_打码.png", "/order_打码.jpg", "/sub/label_打码.png"})
            QVERIFY2(QFileInfo::exists(folder + copy), copy);
        QVERIFY2(f.platform->informations.value(0).contains("3 张图片中 3 张已打码"),
                 qPrintable(f.platform->informations.value(0)));
        QTRY_COMPARE(f.program->design.origin().path, folder + "/chat_打码.png");

        f.platform->confirmAnswer = false;
        f.platform->informations.clear();
        f.program.reset();
        f.program = std::make_unique<Program>(Program::defaultSettings());
        ::start(*f.program, *f.platform, {folder + "/news.png", folder + "/photo.jpg"});
        QTRY_COMPARE(f.program->design.origin().path, folder + "/news.png");
        QVERIFY(f.platform->informations.value(0).contains("其余 1 张没有打开"));
        QVERIFY(!QFileInfo::exists(folder + "/photo_打码.jpg"));
    }

    void sigintLeavesOnlyWholeFiles()
    {
        const QString folder = dir.filePath("stopped");
        QDir().mkpath(folder);
        const QImage chat = screens.first().picture;
        for (int i = 0; i < 12; ++i)
            chat.save(QString("%1/chat%2.png").arg(folder).arg(i, 2, 10, QChar('0')));
        QProcess process;
        process.start(BRIMLOW_BATCH, {"--jobs", "2", folder});
        QVERIFY(process.waitForStarted());
        // Once the first copy is written, in the midst of the others.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += process.readAllStandardError()).contains("[1/"), 120000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 128 + SIGINT);
        int copies = 0;
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QVERIFY2(name.endsWith(".png"), qPrintable(name)); // no file half written
            QVERIFY2(!QImage(folder + "/" + name).isNull(), qPrintable(name));
            copies += name.contains("_打码");
        }
        QVERIFY(copies >= 1 && copies < 12);
    }
};

QTEST_MAIN(BatchTest)
#include "test_batch.moc"
