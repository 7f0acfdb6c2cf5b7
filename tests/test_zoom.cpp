// Zooming the board, as picture tools do: Ctrl+0 shows the whole canvas,
// Ctrl+1 actual size, Ctrl+wheel and Ctrl+plus and minus step between;
// presses land on the canvas point under the pointer at any zoom, and
// 按钮1 writes actual pixels whatever the zoom.
#include "support/programfixture.h"
#include "support/reference.h"

#include <QFile>
#include <QLineEdit>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace {

constexpr QSize screenshot{1920, 1080};

// Fine colour everywhere, so that a pixel out of place shows.
QImage detailed(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x ^ y) % 256));
    return image;
}

// Presses as the window system reports them, at times of the test's
// choosing: two within the double-click interval make Qt report the second
// as a double click.
struct Presses {
    QWindow *window;
    int time = 1'000'000;
    void at(QPointF position, int after)
    {
        time += after;
        qt_handleMouseEvent(window, position, window->mapToGlobal(position), Qt::LeftButton,
                            Qt::LeftButton, QEvent::MouseButtonPress, {}, time);
        time += 40;
        qt_handleMouseEvent(window, position, window->mapToGlobal(position), Qt::NoButton,
                            Qt::LeftButton, QEvent::MouseButtonRelease, {}, time);
        QApplication::processEvents();
    }
};

// What the process holds in memory, in MiB.
double residentMiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toDouble() * 4096 / (1024 * 1024);
}

} // namespace

class ZoomTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

    Board *b() const { return f.board(); }
    void open(const QImage &picture)
    {
        const QString path = dir.filePath("picture.png");
        QVERIFY(picture.save(path));
        QVERIFY(f.open(path));
    }
    void key(QKeySequence keys) const { f.key(b(), keys); }
    QImage shown() const
    {
        return f.surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void init()
    {
        f.start();
        QVERIFY(f.activate());
        b()->setFocus();
    }
    void cleanup() { f.stop(); }

    void fitShowsTheWholeCanvasAndActualSizeComesBack()
    {
        const QImage picture = detailed(screenshot);
        open(picture);
        const QImage atFirst = shown();
        const QRect viewAtFirst = b()->view();
        key(QKeySequence(Qt::CTRL | Qt::Key_0));
        QCOMPARE(b()->view(), QRect(QPoint(), screenshot)); // all of it
        // The aspect kept: the picture's width fills the board's.
        QCOMPARE(b()->zoom(), double(testsupport::boardSize.width()) / screenshot.width());
        const QImage whole = shown();
        const QRgb inPicture = whole.pixel(whole.width() / 2, whole.height() / 2);
        QVERIFY(inPicture != qRgb(255, 255, 255));
        QCOMPARE(whole.pixel(5, 5), qRgb(255, 255, 255)); // above the picture, white
        key(QKeySequence(Qt::CTRL | Qt::Key_1));
        QCOMPARE(b()->zoom(), 1.0);
        QCOMPARE(b()->view(), viewAtFirst);
        QCOMPARE(shown(), atFirst);
    }

    void stepsAndTheWheelZoomAboutTheirPoint()
    {
        open(detailed(screenshot));
        key(QKeySequence(Qt::CTRL | Qt::Key_Plus));
        QCOMPARE(b()->zoom(), 1.5);
        key(QKeySequence(Qt::CTRL | Qt::Key_Minus));
        key(QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QCOMPARE(b()->zoom(), 2.0 / 3);
        for (int i = 0; i < 10; ++i)
            key(QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QCOMPARE(b()->zoom(), double(testsupport::boardSize.width()) / screenshot.width()); // fit
        for (int i = 0; i < 20; ++i)
            key(QKeySequence(Qt::CTRL | Qt::Key_Plus));
        QCOMPARE(b()->zoom(), 8.0);

        // Ctrl+wheel keeps the canvas point under the pointer.
        key(QKeySequence(Qt::CTRL | Qt::Key_1));
        const QPointF pointer(200, 150);
        const QPoint under = b()->view().topLeft() + pointer.toPoint();
        QWheelEvent notch(pointer, f.surface()->mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.surface(), &notch);
        QCOMPARE(b()->zoom(), 1.5);
        const QPoint nowUnder = b()->view().topLeft() + (pointer / 1.5).toPoint();
        QVERIFY2((nowUnder - under).manhattanLength() <= 1,
                 qPrintable(QString("%1,%2").arg(nowUnder.x()).arg(nowUnder.y())));
    }

    // At 50 % a press paints the cells of the canvas point under the
    // pointer; 按钮1 writes the board's size of actual pixels, centred where
    // the view is.
    void pressAndSaveAtHalfSize()
    {
        const QImage picture = detailed({1920, 1200}); // at 50 % still larger than the board
        open(picture);
        const QImage before = f.canvas();
        key(QKeySequence(Qt::CTRL | Qt::Key_Minus)); // 2/3
        key(QKeySequence(Qt::CTRL | Qt::Key_Minus)); // 1/2
        QCOMPARE(b()->zoom(), 0.5);
        const QPoint at(300, 200);
        const QPoint onCanvas = b()->view().topLeft() + at * 2;
        const QImage boardBefore = shown();
        f.press(at);
        QCOMPARE(f.canvas(), testsupport::brushReference(before, onCanvas, 5, 5));
        // The reduced view follows the press: the cell at the pointer shows
        // its own colour, the rest of the board as it was.
        const QImage boardAfter = shown();
        QCOMPARE(boardAfter.pixel(at + QPoint(1, 1)), before.pixel(onCanvas));
        QCOMPARE(boardAfter.copy(0, 0, 250, 150), boardBefore.copy(0, 0, 250, 150));

        f.save(dir.filePath("half.png"));
        QVERIFY(f.platform->errors.isEmpty());
        const QImage saved(dir.filePath("half.png"));
        QCOMPARE(saved.size(), testsupport::boardSize);
        // What the board shows at actual size, zoomed to about the view's centre.
        key(QKeySequence(Qt::CTRL | Qt::Key_1));
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), f.canvas().copy(b()->view()));
    }

    void smallPicturesStayAsTheyAre_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("the sample") << QSize();
        QTest::newRow("440 x 350") << QSize(440, 350);
    }

    void smallPicturesStayAsTheyAre()
    {
        QFETCH(QSize, size);
        if (size.isValid())
            open(detailed(size));
        const QImage atFirst = shown();
        key(QKeySequence(Qt::CTRL | Qt::Key_0));
        QCOMPARE(b()->zoom(), 1.0);
        QCOMPARE(shown(), atFirst);
    }

    // Presses in quick succession, which Qt reports as double and triple
    // clicks, each paint their block, at every zoom.
    void quickPressesEachPaint_data()
    {
        QTest::addColumn<int>("zoomSteps"); // from 100 %
        QTest::addColumn<int>("presses");
        for (const auto &[name, steps] :
             {std::pair{"100 %", 0}, std::pair{"50 %", -2}, std::pair{"200 %", 2}}) {
            QTest::addRow("%s, two 150 ms apart", name) << steps << 2;
            QTest::addRow("%s, a triple click", name) << steps << 3;
        }
    }

    void quickPressesEachPaint()
    {
        QFETCH(int, zoomSteps);
        QFETCH(int, presses);
        open(detailed({1920, 1200}));
        b()->zoomBy(zoomSteps);
        QCOMPARE(b()->zoom(), zoomSteps == 0 ? 1.0 : zoomSteps < 0 ? 0.5 : 2.0);
        QVERIFY(150 < QGuiApplication::styleHints()->mouseDoubleClickInterval());
        QImage expected = f.canvas();
        Presses events{f.window().windowHandle()};
        const QPoint first(300, 200); // on the board
        for (int i = 0; i < presses; ++i) {
            // A few pixels apart, within the double-click distance; even,
            // so that at 200 % each lands on a whole canvas pixel of the view.
            const QPoint onBoard = first + QPoint(2 * i, 2 * i);
            const QPointF inCanvas
                = QPointF(b()->view().topLeft()) + QPointF(onBoard) / b()->zoom();
            expected = testsupport::brushReference(
                expected, QPoint(int(std::floor(inCanvas.x())), int(std::floor(inCanvas.y()))), 5,
                5);
            events.at(f.surface()->mapTo(&f.window(), onBoard), i == 0 ? 0 : 150);
        }
        QCOMPARE(f.canvas(), expected);
        QCOMPARE(f.program->design.steps(), 1 + presses); // the picture, then each press
    }

    // Outlines stay while the user zooms and moves to look at them, and go
    // with the next press or undo.
    void outlinesStayWhileTheUserLooks()
    {
        open(detailed(screenshot));
        const QList<QRect> areas{QRect(900, 500, 120, 40), QRect(100, 80, 60, 20)};
        const auto outlined = [&] {
            b()->outline(areas);
            QCOMPARE(b()->outlines(), areas);
        };
        const auto stillOutlined = [&](const char *after) {
            QVERIFY2(b()->outlines() == areas, after);
            // Drawn, where an area is in view, in the outlines' red.
            const QImage board = shown();
            bool red = false;
            for (int y = 0; y < board.height() && !red; ++y)
                for (int x = 0; x < board.width() && !red; ++x)
                    red = board.pixel(x, y) == qRgb(230, 20, 60);
            QVERIFY2(red || !(b()->view().intersects(areas[0]) || b()->view().intersects(areas[1])),
                     after);
        };
        outlined();
        key(QKeySequence(Qt::CTRL | Qt::Key_0));
        stillOutlined("Ctrl+0");
        QWheelEvent zoomIn(QPointF(400, 250), f.surface()->mapToGlobal(QPointF(400, 250)), {},
                           {0, 120}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.surface(), &zoomIn);
        stillOutlined("Ctrl+wheel");
        QWheelEvent notch(QPointF(400, 250), f.surface()->mapToGlobal(QPointF(400, 250)), {},
                          {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.surface(), &notch);
        stillOutlined("a wheel notch");
        key(QKeySequence(Qt::CTRL | Qt::Key_1));
        stillOutlined("Ctrl+1");
        b()->moveView({40, 30});
        stillOutlined("a move");

        f.press({20, 20});
        QVERIFY(b()->outlines().isEmpty());
        QCOMPARE(shown(), b()->shownPixels());
        outlined();
        f.undo();
        QVERIFY(b()->outlines().isEmpty());
        outlined();
        QTest::keyClick(f.units().countAcross, Qt::Key_Escape);
        QVERIFY(b()->outlines().isEmpty());
    }

    // Beside a picture narrower than the board, no outline is drawn in the
    // board's margin, before or after a stroke elsewhere.
    void outlinesStayOnThePicture()
    {
        const QSize narrow(720, 1688);
        open(detailed(narrow));
        const int margin = (testsupport::boardSize.width() - narrow.width()) / 2;
        const auto marginIsWhite = [&] {
            const QImage board = shown();
            for (int y = 0; y < board.height(); ++y)
                for (int x : {margin - 3, margin - 2, margin - 1, board.width() - margin})
                    if (board.pixel(x, y) != qRgb(255, 255, 255))
                        return false;
            return true;
        };
        // Along the picture's left and right edges.
        const int top = b()->view().top();
        b()->outline({QRect(margin, top + 100, 200, 30), QRect(margin + 600, top + 200, 120, 30)});
        QVERIFY(marginIsWhite());
        QTest::mousePress(f.surface(), Qt::LeftButton, {}, QPoint(margin + 300, 400));
        QTest::mouseMove(f.surface(), QPoint(margin + 340, 420));
        QTest::mouseRelease(f.surface(), Qt::LeftButton, {}, QPoint(margin + 340, 420));
        QApplication::processEvents();
        QVERIFY(b()->outlines().isEmpty());
        QVERIFY(marginIsWhite());
        QCOMPARE(shown(), b()->shownPixels());
    }

    // Zoomed out, the board paints from the canvas as it is: the window's
    // memory at any zoom stays what it is at 100 %.
    void zoomingOutCostsNoCopyOfTheCanvas()
    {
        {
            QImage huge(13400, 10000, QImage::Format_RGB32); // 134 MP, just within a canvas
            for (int y = 0; y < huge.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(huge.scanLine(y));
                for (int x = 0; x < huge.width(); ++x)
                    line[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, (x * y) & 255);
            }
            f.program->design.setPicture(huge, {});
        }
        QCOMPARE(f.canvas().size(), QSize(13400, 10000));
        const auto painted = [&] {
            f.surface()->repaint();
            QApplication::processEvents();
            return residentMiB();
        };
        const double atActualSize = painted();
        qInfo() << "resident at 100 %:" << atActualSize << "MiB";
        for (const double zoom : {2.0 / 3, 0.5, 0.0}) {
            if (zoom > 0)
                b()->zoomBy(-1);
            else
                b()->zoomToFit();
            const double resident = painted();
            qInfo() << "resident at" << b()->zoom() * 100 << "%:" << resident << "MiB";
            QVERIFY2(resident - atActualSize < 64, qPrintable(QString::number(resident)));
        }
    }

    void aNewPictureOpensAtActualSize()
    {
        open(detailed(screenshot));
        key(QKeySequence(Qt::CTRL | Qt::Key_0));
        open(detailed(screenshot + QSize(8, 8)));
        QCOMPARE(b()->zoom(), 1.0);
    }
};

QTEST_MAIN(ZoomTest)
#include "test_zoom.moc"
