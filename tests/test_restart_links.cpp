// Restart and the site links, with the fake platform layer.
#include "app/startup.h"
#include "fakes/fakeplatform.h"
#include "links/links.h"
#include "mosaic/board.h"
#include "ui/mainwindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class RestartLinksTest : public QObject {
    Q_OBJECT

    FakePlatform *platform = nullptr;
    MainWindow *window = nullptr;

private slots:
    void init()
    {
        platform = new FakePlatform;
        window = new MainWindow;
        start(*window, *platform);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        delete window;
        delete platform;
    }

    void urls()
    {
        QCOMPARE(links::homeUrl(), QUrl("http://" + links::homeHost()));
        QCOMPARE(links::customUrl(), QUrl("http://" + links::customHost()));
        QVERIFY(links::homeHost().endsWith(".example"));
        QVERIFY(links::customHost().endsWith(".example"));
        QCOMPARE(links::homeUrl().path(), QString());
    }

    void startOpensTheHomePageOnce()
    {
        QCOMPARE(platform->openedUrls, QList<QUrl>{links::homeUrl()});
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
        platform->openedUrls.clear();
        auto *unit = window->findChild<QLabel *>(label);
        // On the press itself, every press again; other buttons do nothing.
        QTest::mousePress(unit, Qt::LeftButton);
        QTest::mouseRelease(unit, Qt::LeftButton);
        QTest::mousePress(unit, Qt::LeftButton);
        QTest::mouseClick(unit, Qt::RightButton);
        const QList<QUrl> expected = url.isEmpty() ? QList<QUrl>() : QList<QUrl>{url, url};
        QCOMPARE(platform->openedUrls, expected);
    }

    void restartHidesWaitsLaunchesAndEnds()
    {
        QTest::mouseClick(window->restartButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(platform->timers.size(), 1);
        QCOMPARE(platform->timers[0].ms, 2000);
        QVERIFY(platform->launched.isEmpty());
        QCOMPARE(platform->quits, 0);

        platform->timers[0].then();
        QCOMPARE(platform->launched, QStringList(QCoreApplication::applicationFilePath()));
        QCOMPARE(platform->quits, 1);
        QVERIFY(!window->isVisible());
    }

    void failedLaunchBringsTheWindowBack()
    {
        QTest::mouseClick(window->board(), Qt::LeftButton, {}, QPoint(200, 200));
        const QImage design = window->board()->image();
        platform->launchSucceeds = false;
        QTest::mouseClick(window->restartButton(), Qt::LeftButton);
        platform->timers[0].then();
        QVERIFY(window->isVisible());
        QCOMPARE(window->board()->image(), design);
        QCOMPARE(platform->quits, 0);
    }

    void realLaunchKeepsAPathWithSpacesWhole()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a dir;with $(spaces)"));
        const QString program = dir.filePath("a dir;with $(spaces)/program");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n[ $# -eq 0 ] && touch \"$0.ran\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QtPlatform().startDetached(program));
        QTRY_VERIFY(QFile::exists(program + ".ran"));
        QVERIFY(!QtPlatform().startDetached(dir.filePath("no such program")));
    }
};

QTEST_MAIN(RestartLinksTest)
#include "test_restart_links.moc"
