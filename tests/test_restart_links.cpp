// Restart and the site links, with the fake platform layer.
#include "links/links.h"
#include "support/ownsettings.h"
#include "support/programfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The fake platform records timers, launches, opened addresses and quits instead of carrying them
// out. Time passes only when a test fires a recorded timer, so waits of seconds cost nothing.
class RestartLinksTest : public QObject {
    Q_OBJECT

    testsupport::ProgramFixture f;

    // Restart waits 2 s, then starts the program and watches it.
    void clickRestartAndLaunch()
    {
        // The click hides the window at once but launches nothing: it only leaves a 2000 ms timer,
        // and firing that does the launch.
        QTest::mouseClick(f.units().restartButton, Qt::LeftButton);
        QVERIFY(!f.window().isVisible());
        QCOMPARE(f.platform->timers.size(), 1);
        QCOMPARE(f.platform->timers[0].ms, 2000);
        QVERIFY(f.platform->launched.isEmpty());
        f.platform->timers[0].fire();
    }

private slots:
    void init()
    {
        f.start();
        // Waits until the window is really on screen, since the tests send it mouse clicks.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
    }
    void cleanup() { f.stop(); }

    void urls()
    {
        QCOMPARE(links::homeUrl(), QUrl("http://" + links::homeHost()));
        QCOMPARE(links::customUrl(), QUrl("http://" + links::customHost()));
        QVERIFY(links::homeHost().endsWith(".example"));
        QVERIFY(links::customHost().endsWith(".example"));
        // The address has an empty path, not even a slash.
        QCOMPARE(links::homeUrl().path(), QString());
    }

    void startOpensTheHomePageOnce()
    {
        // `init` has already started the program, so the one opening is there before this test
        // does anything.
        QCOMPARE(f.platform->openedUrls, QList<QUrl>{links::homeUrl()});
    }

    void footerPresses_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QUrl>("url"); // empty: nothing opens
        QTest::newRow("标签7") << "标签7" << links::homeUrl();
        QTest::newRow("标签8") << "标签8" << links::customUrl();
        QTest::newRow("标签9") << "标签9" << QUrl();
        QTest::newRow("标签6") << "标签6" << QUrl();
        QTest::newRow("标签5") << "标签5" << QUrl();
    }

    void footerPresses()
    {
        QFETCH(QString, label);
        QFETCH(QUrl, url);
        // Forgets the home page opened at the start, so that only the presses below count.
        f.platform->openedUrls.clear();
        // The labels are found by object name, which is what the data rows hold.
        auto *unit = f.window().findChild<QLabel *>(label);
        // On the press itself, every press again; other buttons do nothing.
        QTest::mousePress(unit, Qt::LeftButton);
        QTest::mouseRelease(unit, Qt::LeftButton);
        QTest::mousePress(unit, Qt::LeftButton);
        QTest::mouseClick(unit, Qt::RightButton);
        // Two left presses and one right click give two openings for a link, and none for the
        // labels without an address.
        const QList<QUrl> expected = url.isEmpty() ? QList<QUrl>() : QList<QUrl>{url, url};
        QCOMPARE(f.platform->openedUrls, expected);
    }

    void restartEndsOnceTheNewInstanceReports()
    {
        clickRestartAndLaunch();
        // Clicks queued before the window hid start no second instance.
        QTest::mouseClick(f.units().restartButton, Qt::LeftButton);
        QTest::mouseClick(f.units().restartButton, Qt::LeftButton);
        QCOMPARE(f.platform->launched.size(), 1);
        // The program launched is the running executable itself, with the hand-over passed in an
        // environment variable.
        QCOMPARE(f.platform->launched, QStringList(QCoreApplication::applicationFilePath()));
        QCOMPARE(f.platform->launchVariables[0].first, QString("BRIMLOW_HANDOVER"));
        QCOMPARE(f.platform->quits, 0);

        // The test plays the new instance and writes its report to the descriptor that the launch
        // would have handed down. Until then the old instance must not quit.
        QVERIFY(f.platform->inheritedDescriptor >= 0);
        QCOMPARE(::write(f.platform->inheritedDescriptor, "shown\n", 6), 6);
        // The report is noticed through the event loop, hence the waiting check.
        QTRY_COMPARE(f.platform->quits, 1);
        QVERIFY(!f.window().isVisible());
    }

    void restartKeepsTheDesignUnlessTheNewInstanceIsUp_data()
    {
        QTest::addColumn<bool>("launches");
        QTest::addColumn<bool>("keepsRunning");
        QTest::addColumn<int>("pollsBeforeBack");
        // Zero polls means that the window is back as soon as the launch timer has fired, without
        // any 100 ms timer being needed.
        QTest::newRow("cannot be started") << false << false << 0;
        QTest::newRow("exits at once") << true << false << 0;
        QTest::newRow("never reports") << true << true << 100; // 10 s of 100 ms polls
    }

    void restartKeepsTheDesignUnlessTheNewInstanceIsUp()
    {
        QFETCH(bool, launches);
        QFETCH(bool, keepsRunning);
        QFETCH(int, pollsBeforeBack);
        // Changes the design first, so that the comparison at the end has something to lose.
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(200, 200));
        const QImage design = f.canvas();
        f.platform->launchSucceeds = launches;
        f.platform->launchedIsRunning = keepsRunning;
        clickRestartAndLaunch();
        int polls = 0;
        // Each round fires the newest timer, as if 100 ms had passed. The limit of 1000 ends the
        // loop should the window never come back; 100 rounds are expected at most.
        while (!f.window().isVisible() && polls < 1000) {
            QCOMPARE(f.platform->timers.last().ms, 100);
            f.platform->timers.last().fire();
            ++polls;
        }
        QCOMPARE(polls, pollsBeforeBack);
        QVERIFY(f.window().isVisible());
        QCOMPARE(f.canvas(), design);
        QCOMPARE(f.platform->quits, 0);
        // Firing the last timer once more must not set another, or the old instance would go on
        // polling after its window is back.
        const qsizetype timers = f.platform->timers.size();
        f.platform->timers.last().fire(); // the watch is over
        QCOMPARE(f.platform->timers.size(), timers);
    }

    void startedByARestartItReportsItsWindow()
    {
        int ends[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        // The token is sent ahead, so it already waits at the other end when the new instance
        // looks. If `ends[1]` is 7, the variable reads `7:c0ffee`, naming both the descriptor and
        // the token to expect there.
        QCOMPARE(::send(ends[0], "c0ffee", 6, 0), 6);
        qputenv("BRIMLOW_HANDOVER", QByteArray::number(ends[1]) + ":c0ffee");
        testsupport::ProgramFixture other;
        other.start();
        QVERIFY(other.window().isVisible());
        // The variable is removed from the environment so that processes started later, such as a
        // browser, do not inherit it.
        QVERIFY(qEnvironmentVariableIsEmpty("BRIMLOW_HANDOVER")); // not handed on
        QCOMPARE(other.platform->openedUrls.size(), 1);
        QVERIFY(!other.platform->handoverSeenByAnOpening);
        // The report, then the end of the pair: the new instance's end is closed.
        char received[16];
        QCOMPARE(::read(ends[0], received, sizeof received), 6);
        QCOMPARE(QByteArray(received, 6), QByteArray("shown\n"));
        // A read of 0 bytes means that no open copy of the other end is left. The new instance
        // closed it, which is why the test closes only `ends[0]`.
        QCOMPARE(::read(ends[0], received, sizeof received), 0);
        ::close(ends[0]);
    }

    // A hand-over that no restarting instance made (a variable left over, or
    // set by hand) writes to nothing and closes nothing.
    void aStaleOrForgedHandoverWritesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("token"); // empty: the bare number
        QTest::newRow("stale number naming a pipe (stdout in a pipeline)")
            << "pipe" << QByteArray();
        QTest::newRow("pipe with a token") << "pipe" << QByteArray("c0ffee");
        QTest::newRow("socket holding another token") << "socket" << QByteArray("c0ffee");
        QTest::newRow("regular file") << "file" << QByteArray("c0ffee");
    }

    void aStaleOrForgedHandoverWritesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, token);
        // Both stay -1 unless set below. For the regular file only `ends[1]` is set, and the
        // checks at the end tell the cases apart by that.
        int ends[2] = {-1, -1}; // [0]: where a report would arrive, [1]: what the variable names
        QTemporaryFile file;
        if (kind == "pipe") {
            // Non-blocking, so that reading the empty pipe below returns -1 at once instead of
            // hanging.
            QCOMPARE(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        } else if (kind == "socket") {
            QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
            // The waiting token differs from the `c0ffee` in the variable, so the socket is of the
            // right type but not the one meant.
            QCOMPARE(::send(ends[0], "beef00", 6, 0), 6);
        } else {
            QVERIFY(file.open());
            // The descriptor still belongs to `file`, which closes it itself; the closing loop at
            // the end therefore leaves it out.
            ends[1] = file.handle();
        }
        QByteArray value = QByteArray::number(ends[1]);
        if (!token.isEmpty())
            value += ':' + token;
        qputenv("BRIMLOW_HANDOVER", value);
        testsupport::ProgramFixture other;
        other.start();
        QVERIFY(other.window().isVisible());
        QVERIFY(qEnvironmentVariableIsEmpty("BRIMLOW_HANDOVER"));
        // `F_GETFD` fails on a closed descriptor, so this shows that the program left a descriptor
        // alone that was not its own.
        QVERIFY(::fcntl(ends[1], F_GETFD) != -1); // still open
        char received[16];
        // -1 proves two things: any written byte would give a positive count, and a closed far end
        // would give 0.
        if (ends[0] >= 0)
            QCOMPARE(::read(ends[0], received, sizeof received), -1); // nothing there
        else
            QCOMPARE(file.size(), 0);
        // Receiving all 6 bytes shows that a token that does not match is looked at without being
        // taken out of the socket.
        if (kind == "socket") // the other token is still there, untaken
            QCOMPARE(::recv(ends[1], received, sizeof received, MSG_DONTWAIT), 6);
        for (const int end : ends)
            if (end >= 0 && kind != "file")
                ::close(end);
    }

    void realLaunchKeepsAPathWithSpacesWhole()
    {
        QTemporaryDir dir;
        // The space, the semicolon and the `$( )` would each split or change the path if it went
        // through a shell.
        QVERIFY(QDir(dir.path()).mkpath("a dir;with $(spaces)"));
        const QString program = dir.filePath("a dir;with $(spaces)/program");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its file only when it got no arguments, so a path split at its spaces
        // would leave no `.ran` file.
        script.write("#!/bin/sh\n[ $# -eq 0 ] && printf %s \"$BRIMLOW_TEST\" > \"$0.ran\"\n");
        // Closing writes the script out, and Linux refuses to execute a file that is still open
        // for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QtPlatform real;
        const std::optional<qint64> pid = real.startDetached(program, {"BRIMLOW_TEST", "a value"});
        QVERIFY(pid);
        QTRY_VERIFY(QFile::exists(program + ".ran"));
        // The shell creates the `.ran` file before `printf` fills it, so its content is read only
        // once the process has ended.
        QTRY_VERIFY(!real.isRunning(*pid));
        QFile ran(program + ".ran");
        QVERIFY(ran.open(QIODevice::ReadOnly));
        QCOMPARE(ran.readAll(), QByteArray("a value"));
        // A program that cannot be started gives an empty result, not the id of a process that has
        // already failed.
        QVERIFY(!real.startDetached(dir.filePath("no such program"), {"BRIMLOW_TEST", "x"}));
        QVERIFY(real.isRunning(QCoreApplication::applicationPid()));
    }

    // The real platform hands the address, as one argument, to the xdg-open
    // found on PATH, with no descriptor but the standard ones, and leaves no
    // ended child behind.
    void realOpenUrlStartsXdgOpen()
    {
        QTemporaryDir dir;
        QFile script(dir.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Each argument is printed with a bar after it, so an address split in two would show a
        // second bar. The result is written to `.tmp` and then renamed, so `.ran` is complete as
        // soon as it exists. A descriptor that leads to the test's pipe leaves a `.fds` file.
        script.write(
            "#!/bin/sh\n"
            "for f in /proc/$$/fd/*; do\n"
            "  [ \"$(readlink \"$f\")\" = \"$OPEN_PIPE\" ] && echo inherited >> \"$0.fds\"\n"
            "done\n"
            "printf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.ran\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        int inheritable[2]; // as the restart's pipe is
        // Plain `pipe` does not set close-on-exec, so a child would inherit both ends unless the
        // platform layer closes them.
        QCOMPARE(::pipe(inheritable), 0);
        char pipeName[64] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(inheritable[1]);
        // The link's text identifies the pipe, which lets the script recognise it under any
        // descriptor number. `readlink` adds no terminating zero; the zeroed buffer and the byte
        // held back provide it.
        QVERIFY(::readlink(link.constData(), pipeName, sizeof pipeName - 1) > 0);
        qputenv("OPEN_PIPE", pipeName);
        const QByteArray path = qgetenv("PATH");
        // The test's directory goes first, so its `xdg-open` is found before an installed one.
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + path);
        const QUrl url("http://quenlor.example/a;b?c=$(d)&e");
        QtPlatform().openUrl(url);
        qputenv("PATH", path);
        QTRY_VERIFY(QFile::exists(script.fileName() + ".ran"));
        ::close(inheritable[0]);
        ::close(inheritable[1]);
        QFile ran(script.fileName() + ".ran");
        QVERIFY(ran.open(QIODevice::ReadOnly));
        QCOMPARE(ran.readAll(), url.toEncoded() + '|');
        QVERIFY(!QFile::exists(script.fileName() + ".fds"));
        const auto noChildLeft = [] {
            // `WNOWAIT` leaves an ended child in place, so the check cannot tidy up what it is
            // looking for. Only `ECHILD` says that no child is left, neither running nor waiting
            // to be reaped.
            siginfo_t child{};
            return ::waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
        };
        QTRY_VERIFY(noChildLeft());
    }
};

QTEST_MAIN(RestartLinksTest)
#include "test_restart_links.moc"
