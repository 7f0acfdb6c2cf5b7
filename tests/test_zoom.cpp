// Zooming the board, as picture tools do: Ctrl+0 shows the whole canvas,
// Ctrl+1 actual size, Ctrl+wheel and Ctrl+plus and minus step between;
// presses land on the canvas point under the pointer at any zoom, and
// 按钮1 writes actual pixels whatever the zoom.
#include "support/programfixture.h"
#include "support/reference.h"

#include <QLineEdit>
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
