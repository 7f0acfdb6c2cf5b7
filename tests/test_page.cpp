// The page as the engines are given it: the bands it is cut into never cut
// a line of text, and every row belongs to exactly one band; a line of the
// layout that holds two rows is read as each, and a row it cut into pieces
// whole; the lines that go on in the line below are those of a bubble or a
// column.
#include "finder/page.h"
#include "support/screens.h"

#include <QGuiApplication>
#include <QTest>

using Wraps = QList<std::pair<qsizetype, qsizetype>>;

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
            const QList<finder::Page::Band> again
                = finder::Page(screen.picture.convertToFormat(QImage::Format_Grayscale8)).bands();
            QCOMPARE(again.size(), bands.size());
            for (qsizetype i = 0; i < bands.size(); ++i)
                QCOMPARE(again[i].read, bands[i].read);
        }
        QVERIFY(checked > 50);
    }

    // A line of the layout that holds two rows of text (softened, they run
    // into each other) comes apart into those rows; a line of one row, its
    // dots and marks above and below it, is one row. On every screen drawn
    // upright, as it is and softened.
    void linesComeApartIntoTheirRows()
    {
        int pairs = 0;
        for (const testsupport::Screen &screen : testsupport::screens()) {
            if (screen.name.contains("turned") || screen.name.contains("photographed"))
                continue;
            QList<QRect> lines;
            for (const testsupport::Written &written : screen.texts) {
                QRect line;
                for (const QRect &character : written.characters)
                    line |= character;
                lines.append(line);
            }
            const QImage grey = screen.picture.convertToFormat(QImage::Format_Grayscale8);
            for (const QImage &picture : {grey, testsupport::softened(grey)}) {
                const finder::Page page(picture);
                for (const QRect &line : lines) {
                    const QList<QRect> own = page.rowsOf(line);
                    QVERIFY2(own.size() == 1 && line.contains(own.front())
                                 && own.front().top() <= line.center().y()
                                 && line.center().y() <= own.front().bottom(),
                             qPrintable(screen.name));
                    // The line with the row close under it, of the same height.
                    for (const QRect &below : lines) {
                        if (below.top() <= line.bottom()
                            || below.top() - line.bottom() > line.height()
                            || below.left() > line.right() || line.left() > below.right()
                            || std::abs(below.height() - line.height()) * 4 > line.height())
                            continue;
                        const QList<QRect> rows = page.rowsOf(line | below);
                        const auto rowAt = [&](QPoint centre) {
                            return std::find_if(rows.begin(), rows.end(), [&](const QRect &row) {
                                return row.contains(centre);
                            });
                        };
                        QVERIFY2(rowAt(line.center()) != rows.end()
                                     && rowAt(below.center()) != rows.end()
                                     && rowAt(line.center()) != rowAt(below.center()),
                                 qPrintable(screen.name));
                        ++pairs;
                    }
                }
            }
        }
        QVERIFY(pairs > 20);
    }

    void rowsCutIntoPiecesAreReadWhole_data()
    {
        QTest::addColumn<QList<QRect>>("lines");
        QTest::addColumn<QList<QRect>>("whole");
        QTest::newRow("a row cut amid its characters")
            << QList<QRect>{{100, 100, 300, 22}, {399, 101, 45, 21}}
            << QList<QRect>{{100, 100, 344, 22}};
        QTest::newRow("a label and its value")
            << QList<QRect>{{100, 100, 80, 20}, {188, 100, 120, 20}}
            << QList<QRect>{{100, 100, 208, 20}};
        QTest::newRow("three pieces, a bubble's edge among them")
            << QList<QRect>{{200, 50, 60, 20}, {100, 50, 100, 20}, {98, 51, 2, 19}}
            << QList<QRect>{{98, 50, 162, 20}};
        QTest::newRow("two columns of a table")
            << QList<QRect>{{100, 100, 120, 20}, {400, 100, 120, 20}} << QList<QRect>{};
        QTest::newRow("the row below")
            << QList<QRect>{{100, 100, 300, 20}, {100, 126, 300, 20}} << QList<QRect>{};
        QTest::newRow("smaller type beside")
            << QList<QRect>{{100, 100, 300, 22}, {400, 104, 60, 12}} << QList<QRect>{};
        QTest::newRow("a row and a piece of it found again")
            << QList<QRect>{{100, 100, 300, 20}, {150, 100, 100, 20}} << QList<QRect>{};
    }

    void rowsCutIntoPiecesAreReadWhole()
    {
        QFETCH(QList<QRect>, lines);
        QFETCH(QList<QRect>, whole);
        QCOMPARE(finder::rowsCutIntoPieces(lines), whole);
    }

    void wrapsAreTheLinesThatGoOnBelow_data()
    {
        QTest::addColumn<QList<QRect>>("lines");
        QTest::addColumn<Wraps>("wraps");
        // Lines 20 pixels high, as a bubble's.
        QTest::newRow("a bubble of two lines")
            << QList<QRect>{{100, 100, 400, 20}, {100, 126, 180, 20}} << Wraps{{0, 1}};
        QTest::newRow("a bubble of three lines")
            << QList<QRect>{{100, 100, 400, 20}, {100, 126, 400, 20}, {100, 152, 90, 20}}
            << Wraps{{0, 1}, {1, 2}};
        QTest::newRow("the second column of a table")
            << QList<QRect>{{100, 100, 120, 20}, {400, 100, 120, 20}, {400, 126, 120, 20}}
            << Wraps{{1, 2}};
        QTest::newRow("text beside the next line's start")
            << QList<QRect>{{100, 100, 400, 20}, {100, 126, 180, 20}, {40, 126, 40, 20}} << Wraps{};
        QTest::newRow("far below")
            << QList<QRect>{{100, 100, 400, 20}, {100, 160, 180, 20}} << Wraps{};
        QTest::newRow("smaller characters below")
            << QList<QRect>{{100, 100, 400, 20}, {100, 126, 180, 12}} << Wraps{};
        // The layout finds such lines at a photo's edge: the walk along a row
        // once went back and forth between two of them for ever.
        QTest::newRow("lines without a pixel")
            << QList<QRect>{{0, 0, 0, 226}, {0, 100, 0, 368}, {30, 120, 300, 20}} << Wraps{};
    }

    void wrapsAreTheLinesThatGoOnBelow()
    {
        QFETCH(QList<QRect>, lines);
        QFETCH(Wraps, wraps);
        QCOMPARE(finder::wrapsOf(lines), wraps);
    }
};

QTEST_MAIN(PageTest)
#include "test_page.moc"
