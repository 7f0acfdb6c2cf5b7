// 自动打码 runs in a helper process: whatever becomes of the helper, the
// design and its history stay as they were; Escape gives the window back at
// once and ends the helper; the helper's memory goes with it.
#include "support/chatpicture.h"
#include "support/programfixture.h"
#include "support/reference.h"
#include "support/stripes.h"

#include "redaction/redactor.h"

#include <QAction>
#include <QClipboard>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// A chat with a few numbers in it, smaller than the board; `where` gets
// each message's place.
QImage chat(QList<QRect> *where = nullptr)
{
    return testsupport::chatPicture(
        {800, 500},
        {{"我的手机 13800005678，找我", 20}, {"验证码：482913，5分钟有效", 20}, {"明天见", 20}},
        where);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The processes this one has started that are still there, zombies
// included; or only those that have mapped a file of that name.
int childrenOfThisProcess(const QByteArray &mapping = {})
{
    int children = 0;
    const QByteArray parent = QByteArray::number(::getpid());
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString process = processes.next();
        QFile stat(process + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1) != parent)
            continue;
        QFile maps(process + QStringLiteral("/maps"));
        children += mapping.isEmpty()
            || (maps.open(QIODevice::ReadOnly) && maps.readAll().contains(mapping));
    }
    return children;
}

// The processes that are still in one of these process groups, the helpers'.
int processesInGroups(const QList<QByteArray> &groups)
{
    int left = 0;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        QFile stat(processes.next() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        left += groups.contains(fields.value(2)) && fields.value(0) != "Z";
    }
    return left;
}

// A plan of `count` covers written by awk, each the one before moved by
// `step`, with `items` items.
QString planOf(int count, int items, int step)
{
    return QStringLiteral(
               "awk 'BEGIN { printf \"{\\\"covers\\\": [\"; "
               "for (i = 0; i < %1; i++) printf \"%s[%d, %d, 40, 8, 5]\", i ? \",\" : \"\", "
               "10 + (i * %3) % 500, 10 + int(i * %3 / 500) % 400; "
               "printf \"], \\\"items\\\": [\"; "
               "for (i = 0; i < %2; i++) printf \"%s{\\\"kind\\\": \\\"mobile\\\", \\\"text\\\": "
               "\\\"13800005678\\\", \\\"box\\\": [10, 10, 100, 20], "
               "\\\"characterHeight\\\": 20}\", i ? \",\" : \"\"; "
               "printf \"], \\\"languageDataMissing\\\": false}\" }'")
        .arg(count)
        .arg(items)
        .arg(step);
}

} // namespace

class RedactorTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

    // A helper that does what `body` says, as a shell script.
    // Each notes its process group in `groups`.
    QString helperScript(const QString &body)
    {
        const QString path = dir.filePath(QStringLiteral("helper-%1").arg(qHash(body)));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        script.write("#!/bin/sh\nps -o pgid= $$ >>" + groups().toUtf8() + "\n" + body.toUtf8()
                     + "\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString groups() const { return dir.filePath("groups"); }
    QList<QByteArray> helperGroups() const
    {
        QFile file(groups());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> all = file.readAll().simplified().split(' ');
        all.removeAll({});
        return all;
    }
    void open(const QImage &picture)
    {
        const QString path = dir.filePath("picture.png");
        QVERIFY(picture.save(path));
        QVERIFY(f.open(path));
    }

private slots:
    void cleanup() { f.stop(); }

    void aHelperThatFailsChangesNothing_data()
    {
        QTest::addColumn<QString>("helper"); // a script's body; empty: the real helper
        QTest::addColumn<qint64>("memoryLimit");
        QTest::addColumn<QString>("said");
        const QString brokenOff = "自动打码意外中止，图片没有改动。";
        QTest::newRow("killed by a signal") << "kill -SEGV $$" << qint64(0) << brokenOff;
        QTest::newRow("exits early") << "exit 1" << qint64(0) << brokenOff;
        QTest::newRow("writes garbage") << "head -c 100000 /dev/urandom" << qint64(0) << brokenOff;
        QTest::newRow("writes JSON that is no plan")
            << "echo '{\"presses\": 5, \"items\": []}'" << qint64(0) << brokenOff;
        QTest::newRow("covers beyond the picture")
            << "echo '{\"presses\": [[-9000, 0, 5, 5]], \"items\": [], "
               "\"languageDataMissing\": false}'"
            << qint64(0) << brokenOff;
        QTest::newRow("runs out of memory (the real helper, held to 40 MiB)")
            << "" << qint64(40) * 1024 * 1024 << "内存不足，无法完成自动打码";
        QTest::newRow("missing") << "/nowhere/brimlow-redact" << qint64(0) << "找不到";
        // Plans the window cannot afford, and helpers that do not end.
        QTest::newRow("2 000 overlapping covers")
            << planOf(2000, 2000, 3) << qint64(0) << brokenOff;
        QTest::newRow("a million times the same cover")
            << planOf(1000000, 1000000, 0) << qint64(0) << brokenOff;
        QTest::newRow("a cover with no item") << planOf(1, 0, 0) << qint64(0) << brokenOff;
        QTest::newRow("writes half a plan and stays")
            << "printf '{\"covers\": ['; sleep 100" << qint64(0) << brokenOff;
        QTest::newRow("closes its output and stays")
            << "exec >&-; sleep 100" << qint64(0) << brokenOff;
        QTest::newRow("forks a child that keeps its output")
            << "sleep 100 & exit 0" << qint64(0) << brokenOff;
    }

    void aHelperThatFailsChangesNothing()
    {
        QFETCH(QString, helper);
        QFETCH(qint64, memoryLimit);
        QFETCH(QString, said);
#ifdef __SANITIZE_ADDRESS__
        if (memoryLimit > 0)
            QSKIP("the sanitizer's own reservations leave no room for a memory limit");
#endif
        Redactor::Settings settings = Program::defaultSettings().redaction;
        if (helper.startsWith('/'))
            settings.helper = helper;
        else if (!helper.isEmpty())
            settings.helper = helperScript(helper);
        settings.memoryLimit = memoryLimit;
        f.start({}, picturefile::read, settings);
        QList<QRect> messages;
        open(chat(&messages));
        const QPoint chatOnBoard((851 - 800) / 2, (543 - 500) / 2);
        f.press(messages[0].topLeft() + chatOnBoard);
        f.press(messages[1].topLeft() + chatOnBoard);
        const QImage before = f.canvas();
        const Design &design = f.program->design;
        QCOMPARE(design.steps(), 3);
        QFile::remove(groups());
        [[maybe_unused]] const qint64 resident = residentBytes(); // unchecked under ASan

        f.command("autoRedact")->trigger();
        QVERIFY(f.waitForWork(60000));
#ifndef __SANITIZE_ADDRESS__ // which keeps what was freed a while
        QVERIFY(residentBytes() - resident < qint64(64) * 1024 * 1024);
#endif
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY2(f.platform->errors[0].contains(said), qPrintable(f.platform->errors[0]));
        QVERIFY(f.platform->informations.isEmpty());
        QCOMPARE(f.canvas(), before);
        QCOMPARE(design.steps(), 3);
        QVERIFY(!design.canRedo()); // all done
        f.undo();
        f.undo();
        QCOMPARE(f.canvas(), testsupport::centredOnWhite(chat()));
        QTRY_COMPARE(childrenOfThisProcess(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(processesInGroups(helperGroups()), 0, 1000);
    }

    // A whole plan is taken even while the helper keeps its output open;
    // the helper goes.
    void aWholePlanIsTakenWhileTheHelperStays()
    {
        Redactor::Settings settings = Program::defaultSettings().redaction;
        settings.helper = helperScript(planOf(1, 1, 0) + "; sleep 100");
        f.start({}, picturefile::read, settings);
        open(chat());
        QFile::remove(groups());
        f.command("autoRedact")->trigger();
        QVERIFY(f.waitForWork(10000));
        QVERIFY(f.platform->errors.isEmpty());
        QVERIFY2(f.platform->informations.value(0).contains("手机号"),
                 qPrintable(f.platform->informations.value(0)));
        QCOMPARE(f.program->design.steps(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(processesInGroups(helperGroups()), 0, 1000);
    }

    // Helpers that never end, stopped by Escape or by closing: none is
    // left, and no thread of the worker waits for one, so that the next
    // paste still works after many.
    void helpersThatNeverEndAreKilled()
    {
        Redactor::Settings settings = Program::defaultSettings().redaction;
        settings.helper = helperScript("exec >&-; sleep 100 & sleep 100");
        f.start({}, picturefile::read, settings);
        open(chat());
        QFile::remove(groups());
        for (int run = 0; run < 40; ++run) {
            f.command("autoRedact")->trigger();
            QTRY_COMPARE(helperGroups().size(), run + 1);
            QTest::keyClick(&f.window(), Qt::Key_Escape);
            QVERIFY(!f.program->worker.isBusy());
            QTRY_COMPARE_WITH_TIMEOUT(processesInGroups(helperGroups()), 0, 1000);
        }
        QGuiApplication::clipboard()->setImage(testsupport::stripes(60, 40));
        f.key(f.board(), QKeySequence::Paste);
        QVERIFY(f.waitForWork(5000));
        QCOMPARE(f.canvas(), testsupport::centredOnWhite(testsupport::stripes(60, 40)));

        f.command("autoRedact")->trigger();
        QTRY_COMPARE(helperGroups().size(), 41);
        QTest::qWait(100);
        f.stop(); // the window closed
        QTRY_COMPARE_WITH_TIMEOUT(processesInGroups(helperGroups()), 0, 1000);
    }

    // A helper that serves one picture after another gives each the plan
    // that a helper of its own gives it, whatever it looked at before.
    void aServingHelperGivesEachPictureItsOwnPlan()
    {
        const Redactor::Settings settings = Program::defaultSettings().redaction;
        const std::atomic_bool running = false;
        QList<QRect> messages;
        const QImage pictures[] = {
            chat(&messages),
            testsupport::chatPicture({600, 300}, {{"收件人：王小明 13912345678", 24}}),
            testsupport::stripes(60, 40),
        };
        QList<QByteArray> alone;
        for (const QImage &picture : pictures)
            alone.append(redaction::toJson(Redactor::look(settings, picture, running).plan));
        QVERIFY(alone[0].contains("mobile") && alone[1].contains("name"));
        Redactor::Session helper(settings);
        for (const int i : {0, 1, 2, 0, 2, 1}) {
            const Redactor::Result served = helper.look(pictures[i], running);
            QVERIFY2(served.error.isEmpty(), qPrintable(served.error));
            QCOMPARE(redaction::toJson(served.plan), alone[i]);
        }
        QCOMPARE(childrenOfThisProcess(), 1);
    }

    // A serving helper that fails fails its picture; the next picture gets
    // a helper of its own. None is left once the session ends.
    void aServingHelperThatFailsFailsOnlyItsPicture_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::newRow("killed by a signal") << "kill -SEGV $$";
        QTest::newRow("exits early") << "exit 1";
        QTest::newRow("answers garbage") << "head -c 100000 /dev/urandom";
        QTest::newRow("answers with no length") << planOf(1, 1, 0);
        QTest::newRow("answers more than it said") << "printf '2\\n{}{}'; sleep 100";
        QTest::newRow("answers half and stays") << "printf '100\\n{\"co'; sleep 100";
    }

    void aServingHelperThatFailsFailsOnlyItsPicture()
    {
        QFETCH(QString, helper);
        Redactor::Settings settings = Program::defaultSettings().redaction;
        settings.helper = helperScript(helper);
        QFile::remove(groups());
        const std::atomic_bool running = false;
        {
            Redactor::Session session(settings);
            for (int picture = 1; picture <= 2; ++picture) {
                const Redactor::Result served = session.look(chat(), running);
                QVERIFY2(served.error.contains("意外中止"), qPrintable(served.error));
                QTRY_COMPARE(helperGroups().size(), picture);
            }
        }
        QTRY_COMPARE(childrenOfThisProcess(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(processesInGroups(helperGroups()), 0, 1000);
    }

    // The grey canvas alone takes 134 MB; Escape does not wait for the
    // helper to notice.
    void escapeOnAHugePictureGivesTheWindowBackAtOnce()
    {
        f.start();
        {
            QImage huge(13400, 10000, QImage::Format_RGB32); // 134 MP, just within a canvas
            huge.fill(Qt::white);
            QPainter(&huge).drawImage(huge.rect().center(), chat());
            f.program->design.setPicture(huge, {});
        }
        QCOMPARE(f.canvas().size(), QSize(13400, 10000));
        const Design &design = f.program->design;
        QCOMPARE(design.steps(), 1);

        f.command("autoRedact")->trigger();
        // The helper starts at once, and reads once the canvas is grey.
        QTRY_COMPARE_WITH_TIMEOUT(childrenOfThisProcess("brimlow-canvas"), 1, 10000);
        QTest::qWait(500);
        QVERIFY(f.program->worker.isBusy());
        QElapsedTimer back;
        back.start();
        QTest::keyClick(&f.window(), Qt::Key_Escape);
        QVERIFY(!f.program->worker.isBusy());
        f.press({490, 330}); // the window takes presses again: on the chat
        qInfo() << "input back after" << back.elapsed() << "ms";
        QVERIFY(back.elapsed() < 500);
        QCOMPARE(design.steps(), 2);
        QTRY_COMPARE(childrenOfThisProcess(), 0); // killed, and reaped
        QVERIFY(f.platform->errors.isEmpty() && f.platform->informations.isEmpty());
    }

    void aRunLeavesTheWindowsMemoryAsItWas()
    {
        f.start();
        {
            QImage photo(8000, 6000, QImage::Format_RGB32); // 48 MP
            photo.fill(QColor(90, 120, 160));
            QPainter(&photo).drawImage(3000, 2000, chat());
            f.program->design.setPicture(photo, {}); // the photo is the canvas
        }
        QTest::qWait(100);
        const qint64 before = residentBytes();
        f.command("autoRedact")->trigger();
        QVERIFY(f.waitForWork(120000));
        QVERIFY2(f.platform->informations.value(0).contains("手机号"),
                 qPrintable(f.platform->informations.value(0)));
        const qint64 grown = residentBytes() - before;
        qInfo() << "resident memory grew by" << grown / 1024 / 1024 << "MiB";
        QVERIFY(grown < qint64(64) * 1024 * 1024);
    }
};

QTEST_MAIN(RedactorTest)
#include "test_redactor.moc"
