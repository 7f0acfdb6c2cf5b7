// The page as the engines are given it: the bands it is cut into never cut
// a line of text, and every row belongs to exactly one band.
#include "finder/page.h"
#include "support/screens.h"

#include <QGuiApplication>
#include <QTest>

class PageTest : public QObject {
    Q_OBJECT

private slots:
    void bandsNeverCutALine()
    {
        int checked = 0;
        for (const testsupport::Screen &screen : testsupport::screens()) {
            if (screen.name.contains("turned")) // its lines lie askew in the given picture
                continue;
            const finder::Page page(screen.picture.convertToFormat(QImage::Format_Grayscale8));
            const QList<finder::Page::Band> bands = page.bands();
            QVERIFY(!bands.isEmpty());
            // The owned rows tile the picture, top to bottom.
            QCOMPARE(bands.first().ownedTop, 0);
            QCOMPARE(bands.last().ownedBottom, page.forLayout().height());
            for (qsizetype i = 1; i < bands.size(); ++i)
                QCOMPARE(bands[i].ownedTop, bands[i - 1].ownedBottom);
            for (const testsupport::Written &written : screen.texts) {
                QRect line;
                for (const QRect &character : written.characters)
                    line |= character;
                // The band that owns its centre reads all of it.
                const auto owner = std::find_if(bands.begin(), bands.end(), [&](const auto &band) {
                    return line.center().y() >= band.ownedTop
                        && line.center().y() < band.ownedBottom;
                });
                QVERIFY(owner != bands.end());
                QVERIFY2(owner->read.top() <= line.top() && line.bottom() <= owner->read.bottom(),
                         qPrintable(screen.name + ": " + written.text));
                ++checked;
            }
            // The same picture is cut the same way every time.
            const QList<finder::Page::Band> again = finder::Page(
                screen.picture.convertToFormat(QImage::Format_Grayscale8)).bands();
            QCOMPARE(again.size(), bands.size());
            for (qsizetype i = 0; i < bands.size(); ++i)
                QCOMPARE(again[i].read, bands[i].read);
        }
        QVERIFY(checked > 50);
    }
};

QTEST_MAIN(PageTest)
#include "test_page.moc"
