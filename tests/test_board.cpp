// The work area as a widget: presses, the count fields, the cursor, repaints.
#include "support/programfixture.h"
#include "support/reference.h"
#include "ui/resources.h"
#include "view/board.h"

#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

namespace {

using testsupport::brushReference;

// Remembers the rectangles a widget is asked to repaint.
class PaintSpy : public QObject {
public:
    QList<QRect> rects;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only paint events are recorded; the rest pass by unlooked at.
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        // False hands the event on to the widget, so it still paints itself while being watched.
        return false;
    }
};

// Types the count through key events, as a user would, and checks that the field took it whole. An
// empty text sends no keys after the Backspace and leaves the field empty.
void setCount(QLineEdit *field, const QString &text)
{
    // With everything selected, one Backspace clears a text of whatever length.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QCOMPARE(field->text(), text);
}

} // namespace

// The fixture is started and stopped around each test, so no test sees the counts or the painted
// canvas of another.
class BoardTest : public QObject {
    Q_OBJECT

    testsupport::ProgramFixture f;

private slots:
    void init()
    {
        f.start();
        // Clicks and repaints need a window that is really on screen. When this fails, QTest skips
        // the test function itself.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
    }
    void cleanup() { f.stop(); }

    void startsWithTheSampleCentredOnWhite()
    {
        const QImage sample = resources::samplePicture();
        QCOMPARE(sample.size(), QSize(440, 350));
        const QImage &image = f.canvas();
        QCOMPARE(image.size(), QSize(851, 543));
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
        // Integer division rounds the odd margins down: 411 / 2 = 205 and 193 / 2 = 96, so the
        // sample starts at (205, 96).
        const QPoint offset((851 - 440) / 2, (543 - 350) / 2);
        QCOMPARE(image.copy(QRect(offset, sample.size())),
                 sample.convertToFormat(QImage::Format_RGB32));
        // The pixel diagonally outside the sample's corner, (204, 95), must still be background.
        QCOMPARE(image.pixel(offset - QPoint(1, 1)), qRgb(255, 255, 255));
    }

    void largePictureShowsItsCentre()
    {
        QImage big(1000, 700, QImage::Format_RGB32);
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                big.setPixel(x, y, qRgb(x % 256, y % 256, 0));
        f.program->design.setPicture(big, {});
        QCOMPARE(f.canvas(), big); // kept whole
        // The middle part is shown, with the margins rounded down: (1000 - 851) / 2 = 74 and (700
        // - 543) / 2 = 78.
        QCOMPARE(f.board()->shownPixels(), big.copy(74, 78, 851, 543));
    }

    void leftPressPaintsTheDefaultBlock()
    {
        const QImage before = f.canvas();
        PaintSpy spy;
        f.surface()->installEventFilter(&spy);
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(300, 200));
        QCOMPARE(f.canvas(), brushReference(before, {300, 200}, 5, 5));
        // Only the block is repainted.
        QTRY_VERIFY(!spy.rects.isEmpty());
        // Five cells of 5 pixels each way make 25 x 25, starting at the pointer. One rectangle in
        // the list also means one repaint.
        QCOMPARE(spy.rects, QList<QRect>{QRect(300, 200, 25, 25)});
    }

    void countsTakeEffectAtTheNextPress()
    {
        setCount(f.units().countAcross, "2");
        setCount(f.units().countDown, "3");
        QImage before = f.canvas();
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(100, 120));
        // The reference takes rows before columns, so 2 across and 3 down become 3, 2.
        QCOMPARE(f.canvas(), brushReference(before, {100, 120}, 3, 2));

        // An empty field counts as zero, and the press then changes nothing.
        setCount(f.units().countAcross, "");
        before = f.canvas();
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(400, 300));
        QCOMPARE(f.canvas(), before);
    }

    void pressAtTheCornerPaintsWhatFits()
    {
        const QImage before = f.canvas();
        // Only 851 - 848 = 3 columns and 543 - 540 = 3 rows of pixels are left here, less than a
        // single cell.
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(848, 540));
        QCOMPARE(f.canvas(), brushReference(before, {848, 540}, 5, 5));
    }

    // From (400, 300) there are 451 pixels to the right edge and 243 to the bottom. Cells of 5
    // need 91 columns (90.2 rounded up) and 49 rows (48.6 rounded up) to cover them, which are the
    // counts given to the reference.
    void hugeCountsAreAnsweredAtOnce()
    {
        setCount(f.units().countAcross, QString(400, '9'));
        setCount(f.units().countDown, "999999999");
        const QImage before = f.canvas();
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(400, 300));
        // The same as counts that just reach the edges.
        QCOMPARE(f.canvas(), brushReference(before, {400, 300}, 49, 91));
    }

    void rightPressPaintsNothing()
    {
        const QImage before = f.canvas();
        QTest::mouseClick(f.surface(), Qt::RightButton, {}, QPoint(300, 200));
        QCOMPARE(f.canvas(), before);
        // Closed here so that the menu is not left open when the test ends.
        f.units().pictureMenu->close();
    }

    void hintLetsPressesThrough()
    {
        // 标签1 lies over the board's lower edge; a press on it paints the board.
        QWidget *hint = f.window().findChild<QWidget *>("标签1");
        // geometry() is relative to the parent widget, so this point is in window coordinates only
        // while the hint is a direct child of the window.
        const QPoint onWindow = hint->geometry().center();
        const QPoint onBoard = f.board()->mapFrom(&f.window(), onWindow);
        const QImage before = f.canvas();
        // childAt passes over widgets that are transparent to the mouse, so it finds what a real
        // press would reach.
        QWidget *target = f.window().childAt(onWindow);
        QCOMPARE(target, f.surface());
        QTest::mouseClick(target, Qt::LeftButton, {}, onBoard);
        QCOMPARE(f.canvas(), brushReference(before, onBoard, 5, 5));
    }

    // Random points and counts, some huge or negative; run under the
    // sanitizers by the test command, where nothing may leak or misbehave.
    void soakOfTenThousandPresses()
    {
        // The fixed seed gives the same presses on every run, so a failure can be repeated.
        QRandomGenerator random(20261220);
        const QStringList odd = {"", "0", "-7", "999999999", QString(400, '9'), "12.5"};
        // About one count in ten is an odd one; the others run from 1 to 59, as the upper bound is
        // excluded.
        auto count = [&] {
            return random.bounded(10) == 0 ? odd[random.bounded(odd.size())]
                                           : QString::number(random.bounded(1, 60));
        };
        for (int i = 0; i < 10000; ++i) {
            f.units().countAcross->setText(count());
            f.units().countDown->setText(count());
            QTest::mouseClick(f.surface(), Qt::LeftButton, {},
                              QPoint(random.bounded(851), random.bounded(543)));
        }
        // The canvas is unpredictable by now, so the last press is compared with the state just
        // before it.
        const QImage before = f.canvas();
        f.units().countAcross->setText("5");
        f.units().countDown->setText("5");
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(123, 45));
        QCOMPARE(f.canvas(), brushReference(before, {123, 45}, 5, 5));
    }

    void cursor()
    {
        const QCursor cursor = f.board()->cursor();
        QCOMPARE(cursor.hotSpot(), QPoint(16, 15));
        const QImage shape = cursor.pixmap().toImage();
        QCOMPARE(shape.size(), QSize(32, 32));
        QVERIFY(shape.hasAlphaChannel());
        // The mask drops the alpha byte, leaving only red, green and blue to compare at the hot
        // spot.
        QCOMPARE(QColor(shape.pixel(16, 15)).rgb() & 0xFFFFFF, qRgb(9, 203, 215) & 0xFFFFFF);
    }

    void imageKeepsItsPixelsOnAnyScreen()
    {
        // Run again with QT_SCALE_FACTOR=2: the image stays 851 x 543 pixels
        // and a press still lands on the image pixel under it.
        QCOMPARE(f.canvas().size(), QSize(851, 543));
        QCOMPARE(f.canvas().devicePixelRatio(), 1.0);
        const QImage before = f.canvas();
        QTest::mouseClick(f.surface(), Qt::LeftButton, {}, QPoint(37, 41));
        QCOMPARE(f.canvas(), brushReference(before, {37, 41}, 5, 5));
    }
};

QTEST_MAIN(BoardTest)
#include "test_board.moc"
