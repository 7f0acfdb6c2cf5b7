// The brush on small images, against a cell-by-cell reference.
#include "mosaic/brush.h"
#include "support/reference.h"

#include <QTest>

namespace {

using testsupport::brushReference;

// Neither side is a multiple of the 5-pixel cell (23 = 4 * 5 + 3, 17 = 3 * 5 + 2), so blocks
// reaching the edges end in cut cells.
QImage fixture()
{
    // Every pixel a different colour, so a wrong sample shows.
    QImage image(23, 17, QImage::Format_RGB32);
    // Red reaches 22 * 11 = 242 and green 16 * 15 = 240. Neither wraps, so these two alone tell
    // every pixel apart.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 11, y * 15, (x * 7 + y * 13) % 256));
    return image;
}

// Takes the image by value and returns the painted copy, so the caller's image stays as the state
// before the press.
QImage press(QImage image, QPoint at, const QString &rows, const QString &cols)
{
    // The brush wants columns first, while this helper and the reference take rows first.
    mosaic::paintMosaic(image, at, {mosaic::countFromText(cols), mosaic::countFromText(rows)});
    return image;
}

} // namespace

class BrushTest : public QObject {
    Q_OBJECT

private slots:
    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("count");
        QTest::newRow("digits") << "5" << qint64(5);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("zero") << "0" << qint64(0);
        // The sign is kept here; it is the brush that treats a negative count as nothing to paint.
        QTest::newRow("negative") << "-3" << qint64(-3);
        QTest::newRow("letters") << "abc" << qint64(0);
        // The whole text must be a number; leading digits alone do not count.
        QTest::newRow("trailing letters") << "12abc" << qint64(0);
        QTest::newRow("fraction truncates") << "2.9" << qint64(2);
        // Fractions are cut towards zero, so -0.7 gives 0 and not -1.
        QTest::newRow("negative fraction") << "-0.7" << qint64(0);
        QTest::newRow("spaces") << " 7 " << qint64(7);
    }

    void counts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, count);
        QCOMPARE(mosaic::countFromText(text), count);
    }

    void hugeCountsSaturate()
    {
        // 400 digits are beyond both qint64 and the range of a double. The test asks only for a
        // very large value with the right sign, not for an exact limit.
        const QString digits(400, '9');
        QVERIFY(mosaic::countFromText(digits) > 1'000'000'000'000);
        QVERIFY(mosaic::countFromText("-" + digits) < 0);
        QVERIFY(mosaic::countFromText("999999999") == 999999999);
    }

    void presses_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("cols");
        QTest::addColumn<int>("expectedRows"); // what the reference paints
        QTest::addColumn<int>("expectedCols");
        QTest::addColumn<QRect>("changed");

        // Width comes from the columns and height from the rows: 4 * 5 = 20 by 3 * 5 = 15.
        QTest::newRow("default 5 x 5 fits") << QPoint(0, 0) << "3"
                                            << "4" << 3 << 4 << QRect(0, 0, 20, 15);
        QTest::newRow("other counts") << QPoint(2, 1) << "2"
                                      << "3" << 2 << 3 << QRect(2, 1, 15, 10);
        QTest::newRow("one cell") << QPoint(9, 9) << "1"
                                  << "1" << 1 << 1 << QRect(9, 9, 5, 5);
        // Only 23 - 20 = 3 pixels remain to the right, so the changed area is 3 wide, though the
        // two rows keep their full 10.
        QTest::newRow("right edge") << QPoint(20, 2) << "2"
                                    << "3" << 2 << 3 << QRect(20, 2, 3, 10);
        QTest::newRow("bottom edge") << QPoint(3, 14) << "3"
                                     << "2" << 3 << 2 << QRect(3, 14, 10, 3);
        QTest::newRow("last pixel") << QPoint(22, 16) << "5"
                                    << "5" << 5 << 5 << QRect(22, 16, 1, 1);
        // If either count is zero or less, nothing is painted and the reported rectangle is empty.
        QTest::newRow("empty rows") << QPoint(1, 1) << ""
                                    << "5" << 0 << 5 << QRect();
        QTest::newRow("zero cols") << QPoint(1, 1) << "5"
                                   << "0" << 5 << 0 << QRect();
        QTest::newRow("negative") << QPoint(1, 1) << "-3"
                                  << "5" << -3 << 5 << QRect();
        QTest::newRow("not a number") << QPoint(1, 1) << "5"
                                      << "abc" << 5 << 0 << QRect();
        // From (4, 3), 19 pixels across need 4 columns and 14 down need 3 rows. The fourth row
        // given to the reference falls wholly below the image.
        QTest::newRow("huge equals clipped")
            << QPoint(4, 3) << "999999999" << QString(400, '9') << 4 << 4 << QRect(4, 3, 19, 14);
        // Cells start at x = -7, -2, 3 and y = -6, -1, 4. A cell whose top left corner is outside
        // the image is left out even where it overlaps it, so only the one at (3, 4) is painted.
        QTest::newRow("outside left top") << QPoint(-7, -6) << "3"
                                          << "3" << 3 << 3 << QRect(3, 4, 5, 5);
    }

    void presses()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, rows);
        QFETCH(QString, cols);
        QFETCH(int, expectedRows);
        QFETCH(int, expectedCols);
        QFETCH(QRect, changed);

        QImage image = fixture();
        QImage before;
        const QRect reported = mosaic::paintMosaic(
            image, at, {mosaic::countFromText(cols), mosaic::countFromText(rows)}, &before);
        QCOMPARE(image, brushReference(fixture(), at, expectedRows, expectedCols));
        QCOMPARE(reported, changed);
        // The saved pixels cover just the changed rectangle, and stay a null image when nothing
        // changed.
        QCOMPARE(before, changed.isEmpty() ? QImage() : fixture().copy(changed)); // for undo
    }

    void defaultPressOnTheBoard()
    {
        QImage board(851, 543, QImage::Format_RGB32);
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                board.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
        const QImage painted = press(board, {400, 300}, "5", "5");
        QCOMPARE(painted, brushReference(board, {400, 300}, 5, 5));
        // (424, 324) is the block's last pixel. It belongs to the cell starting at (420, 320) and
        // takes that corner's colour; x = 425 is already outside.
        QCOMPARE(painted.pixel(424, 324), board.pixel(420, 320)); // 25 x 25 from the pointer
        QCOMPARE(painted.pixel(425, 300), board.pixel(425, 300));
    }

    // After one press each cell's corner already has the cell's colour, so sampling it again
    // changes nothing.
    void twoPressesEqualOne()
    {
        const QImage once = press(fixture(), {3, 2}, "3", "3");
        QCOMPARE(press(once, {3, 2}, "3", "3"), once);
    }

    // The first press covers 10 x 10 pixels. The second has cells starting at 3 and 8, so its
    // corner (8, 8) reads the colour of the earlier cell at (5, 5), not the original pixel.
    void overlappingPressSamplesEarlierCells()
    {
        const QImage first = press(fixture(), {0, 0}, "2", "2");
        const QImage second = press(first, {3, 3}, "2", "2");
        QCOMPARE(second, brushReference(brushReference(fixture(), {0, 0}, 2, 2), {3, 3}, 2, 2));
        QCOMPARE(second.pixel(3, 3), first.pixel(3, 3)); // a painted cell's colour
    }
};

// QImage and the brush need no application object, so none is created.
QTEST_APPLESS_MAIN(BrushTest)
#include "test_brush.moc"
