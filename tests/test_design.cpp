// The design alone, with no widgets: presses, pictures, undo and redo against
// the brush reference, and the history's byte bound.
#include "design/design.h"
#include "support/reference.h"
#include "support/stripes.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using testsupport::brushReference;
using testsupport::centredOnWhite;

namespace {

constexpr QSize boardSize = testsupport::boardSize;

// Every pixel a different colour, so a wrong sample or a wrong undo shows.
QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
    return image;
}

qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

constexpr mosaic::Counts huge{std::int64_t{1} << 40, std::int64_t{1} << 40};

} // namespace

class DesignTest : public QObject {
    Q_OBJECT

private slots:
    void pressesPicturesUndoAndRedo()
    {
        Design design(boardSize);
        QCOMPARE(design.canvas(), centredOnWhite({}));
        const QImage picture = gradient({800, 500});
        design.begin(picture, {"/photos/card.png", picture.size()});
        QCOMPARE(design.canvas(), centredOnWhite(picture));
        QCOMPARE(design.steps(), 0); // where the design begins is no step

        // Each state the design passes through, and the step that led there.
        QList<QImage> states{design.canvas()};
        QSignalSpy changed(&design, &Design::changed);
        design.press({300, 200}, {5, 5});
        QCOMPARE(changed.last()[0].toRect(), QRect(300, 200, 25, 25));
        states << brushReference(states.last(), {300, 200}, 5, 5);
        design.press({300, 200}, {5, 5}); // the same again changes no pixel: no step
        design.press({310, 190}, {3, 2}); // overlaps, samples the first block
        states << brushReference(states.last(), {310, 190}, 2, 3);
        design.press({820, 515}, {5, 5}); // cut at the picture's corner
        states << brushReference(states.last(), {820, 515}, 5, 5);
        QCOMPARE(design.canvas(), states.last());
        design.setPicture(testsupport::stripes(60, 40), {"/photos/new.png", {60, 40}});
        states << centredOnWhite(testsupport::stripes(60, 40));
        QCOMPARE(design.origin().path, QString("/photos/new.png"));
        design.press({422, 260}, {4, 4}); // across the stripes' middle
        states << brushReference(states.last(), {422, 260}, 4, 4);
        design.clearPicture();
        states << centredOnWhite({});
        QCOMPARE(design.origin().path, QString("/photos/new.png")); // cleared, not replaced

        QCOMPARE(design.steps(), states.size() - 1);
        for (qsizetype i = states.size() - 1; i > 0; --i) {
            QCOMPARE(design.canvas(), states[i]);
            design.undo();
        }
        QCOMPARE(design.canvas(), states[0]);
        for (qsizetype i = 1; i < states.size(); ++i) {
            design.redo();
            QCOMPARE(design.canvas(), states[i]);
        }
    }

    void pressThatChangesNoPixelIsNoStep_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<qint64>("across");
        QTest::addColumn<qint64>("down");
        QTest::newRow("zero across") << QPoint(10, 10) << qint64(0) << qint64(5);
        QTest::newRow("negative down") << QPoint(10, 10) << qint64(5) << qint64(-3);
        QTest::newRow("past the edge") << QPoint(900, 10) << qint64(5) << qint64(5);
        QTest::newRow("on plain white") << QPoint(10, 10) << qint64(5) << qint64(5);
    }

    void pressThatChangesNoPixelIsNoStep()
    {
        QFETCH(QPoint, at);
        QFETCH(qint64, across);
        QFETCH(qint64, down);
        Design design(boardSize);
        design.press(at, {across, down});
        QCOMPARE(design.steps(), 0);
        QCOMPARE(design.bytesKept(), 0);
    }

    // Presses over the whole canvas keep a whole canvas each: the oldest go,
    // and what is kept still undoes exactly.
    void historyStaysWithinItsBound()
    {
        Design design(boardSize);
        design.begin(gradient(boardSize), {});
        QList<QImage> states{design.canvas()};
        for (int i = 0; i < 60; ++i) {
            design.press({i % 5, i % 3}, huge);
            states << design.canvas();
            QVERIFY(design.bytesKept() <= Design::byteBound);
        }
        const int kept = design.steps();
        QVERIFY2(kept > 20 && kept < 60, qPrintable(QString::number(kept)));
        for (int i = 0; i < kept; ++i)
            design.undo();
        QCOMPARE(design.canvas(), states[states.size() - 1 - kept]);
        QVERIFY(!design.canUndo());
    }

    // The smallest real steps, cells cut to 2 x 5 pixels by the canvas's
    // edge, cost far more in bookkeeping than in pixels: counted as they
    // really cost, they keep the bound too.
    void tinyStepsStayWithinTheBound()
    {
        const QSize size(2, 3'000'000);
        Design design(size);
        design.begin(gradient(size), {});
        [[maybe_unused]] const qint64 before = residentBytes();
        for (int y = 0; y + 5 <= size.height(); y += 5)
            design.press({0, y}, {1, 1});
        QVERIFY(design.bytesKept() <= Design::byteBound);
        QVERIFY(design.steps() > 10'000);
#ifndef __SANITIZE_ADDRESS__ // the sanitizer keeps freed memory for itself
        const qint64 grown = residentBytes() - before;
        QVERIFY2(grown <= Design::byteBound + 16 * 1024 * 1024, qPrintable(QString::number(grown)));
#endif
    }

    void stepLargerThanTheBoundStaysUndoable()
    {
        const QSize large(5000, 4000); // 80 MB a canvas
        Design design(large);
        design.begin(gradient({300, 200}), {});
        const QImage before = design.canvas();
        design.press({0, 0}, huge);
        QCOMPARE(design.steps(), 1);
        QVERIFY(design.bytesKept() > Design::byteBound);
        design.clearPicture(); // the newest stays, the one before goes
        QCOMPARE(design.steps(), 1);
        design.undo();
        QCOMPARE(design.canvas(), brushReference(before, {0, 0}, 800, 1000));
    }

    // Covers are for the picture: one that runs past its edge stops there,
    // and the board's margin around it stays white.
    void coversStayOnThePicture()
    {
        Design design(boardSize);
        const QImage picture = gradient({400, 300});
        design.begin(picture, {});
        const QRect area = design.pictureArea();
        QCOMPARE(area, QRect(QPoint(225, 121), QSize(400, 300)));
        const QImage before = design.canvas();
        // From inside the picture's bottom-right corner, 20 cells of 10 pixels past it.
        const mosaic::Block block{area.bottomRight() - QPoint(14, 14), {20, 20}, 10};
        design.cover({block});
        QImage inPicture = before.copy(area);
        mosaic::paintMosaic(inPicture, {block.at - area.topLeft(), block.counts, block.cell});
        QCOMPARE(design.canvas().copy(area), inPicture);
        QImage margin = design.canvas();
        QImage marginBefore = before;
        for (QImage *image : {&margin, &marginBefore}) {
            QPainter painter(image);
            painter.fillRect(area, Qt::black);
        }
        QCOMPARE(margin, marginBefore);
        design.undo();
        QCOMPARE(design.canvas(), before);
    }

    // Trimming takes the kept steps as they are: none is done again, so
    // the canvas and its views see only the press that went over the bound.
    void trimmingRunsNoStepAgain()
    {
        Design design(boardSize);
        design.begin(gradient(boardSize), {});
        QSignalSpy changed(&design, &Design::changed);
        int trims = 0;
        for (int i = 0; i < 40; ++i) {
            const int before = design.steps();
            changed.clear();
            design.press({i % 5, 0}, huge);
            QCOMPARE(changed.size(), 1);
            trims += design.steps() <= before;
        }
        QVERIFY(trims > 0);
    }
};

QTEST_APPLESS_MAIN(DesignTest)
#include "test_design.moc"
