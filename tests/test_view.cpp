// A picture larger than the board: the board moves over the whole of it,
// presses land on the canvas, and the whole canvas can be saved.
#include "support/jpegwriter.h"
#include "support/programfixture.h"
#include "support/reference.h"
#include "support/stripes.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

using testsupport::brushReference;

namespace {

constexpr QSize board = testsupport::boardSize;
constexpr QSize screenshot{1920, 1080};

// Where each corner's mark lies, and its colour.
QList<std::pair<QPoint, QRgb>> cornerMarks(QSize size)
{
    return {{{10, 10}, qRgb(255, 0, 0)},
            {{size.width() - 30, 10}, qRgb(0, 255, 0)},
            {{10, size.height() - 30}, qRgb(0, 0, 255)},
            {{size.width() - 30, size.height() - 30}, qRgb(255, 255, 0)}};
}

// Smooth colour everywhere, and a 20 x 20 square of its own colour 10
// pixels in from each corner.
QImage withCornerMarks(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 7 + y / 5) % 256));
    for (const auto &[at, colour] : cornerMarks(size))
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                image.setPixel(at + QPoint(x, y), colour);
    return image;
}

void wheel(QWidget *to, QPoint angle, Qt::KeyboardModifiers modifiers = {}, QPoint pixels = {})
{
    const QPointF at(to->width() / 2, to->height() / 2);
    QWheelEvent event(at, to->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(to, &event);
}

} // namespace

class ViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

    Board *b() const { return f.board(); }
    QPoint offset() const { return b()->view().topLeft(); }
    QPoint farCorner(QSize size) const
    {
        return {std::max(0, size.width() - board.width()),
                std::max(0, size.height() - board.height())};
    }
    void openPicture(const QImage &picture)
    {
        const QString path = dir.filePath("picture.png");
        QVERIFY(picture.save(path));
        QVERIFY(f.open(path));
        QVERIFY(f.platform->errors.isEmpty());
    }
    // Whether the board now shows the corner mark that lies at `at`.
    bool showsMark(QPoint at, QRgb colour) const
    {
        const QPoint onBoard = at + QPoint(10, 10) - offset();
        return b()->rect().contains(onBoard) && b()->shownPixels().pixel(onBoard) == colour;
    }

private slots:
    void init()
    {
        f.start();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
    }
    void cleanup() { f.stop(); }

    void opensWholeShowingItsCentre()
    {
        const QImage picture = withCornerMarks(screenshot);
        openPicture(picture);
        QCOMPARE(f.canvas(), picture);
        QCOMPARE(offset(), QPoint((1920 - 851) / 2, (1080 - 543) / 2));
        QCOMPARE(b()->shownPixels(), picture.copy(b()->view()));
        QVERIFY(f.command("saveWholePicture")->isVisible());
    }

    // Another picture of the same size opens at its centre too, wherever the
    // view was, and so does the picture an undo or a redo brings back.
    void aNewPictureShowsItsCentre()
    {
        const QPoint centre((1920 - 851) / 2, (1080 - 543) / 2);
        openPicture(withCornerMarks(screenshot));
        b()->moveView({-2000, -2000});
        QImage another = withCornerMarks(screenshot);
        another.invertPixels();
        openPicture(another);
        QCOMPARE(offset(), centre);
        QCOMPARE(b()->shownPixels(), another.copy(b()->view()));
        b()->moveView({2000, 2000});
        f.undo();
        QCOMPARE(offset(), centre);
        b()->moveView({-2000, -2000});
        f.key(b(), QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(offset(), centre);
        QCOMPARE(b()->shownPixels(), another.copy(b()->view()));
    }

    // Each way of moving reaches the corners and stops at the canvas's edges.
    void everyWayOfMovingReachesTheCorners_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"wheel", "touchpad", "middle drag", "keys"})
            QTest::newRow(how) << how;
    }

    void everyWayOfMovingReachesTheCorners()
    {
        QFETCH(QString, how);
        openPicture(withCornerMarks(screenshot));
        // Moves the view as far as it goes towards (dx, dy), each -1, 0 or 1.
        const auto push = [&](int dx, int dy) {
            for (int i = 0; i < 60; ++i) {
                if (how == "wheel") {
                    if (dx)
                        wheel(b()->viewport(), {0, -120 * dx}, Qt::ShiftModifier);
                    if (dy)
                        wheel(b()->viewport(), {0, -120 * dy});
                } else if (how == "touchpad") {
                    wheel(b()->viewport(), {-120 * dx, -120 * dy}, {}, {-40 * dx, -40 * dy});
                } else if (how == "middle drag") {
                    const QPoint from(425, 271);
                    QTest::mousePress(b()->viewport(), Qt::MiddleButton, {}, from);
                    QCOMPARE(b()->viewport()->cursor().shape(), Qt::ClosedHandCursor);
                    QTest::mouseMove(b()->viewport(), from - QPoint(dx, dy) * 100);
                    QTest::mouseRelease(b()->viewport(), Qt::MiddleButton, {},
                                        from - QPoint(dx, dy) * 100);
                } else {
                    b()->setFocus();
                    if (dx)
                        QTest::keyClick(b(), dx > 0 ? Qt::Key_Right : Qt::Key_Left);
                    if (dy)
                        QTest::keyClick(b(), dy > 0 ? Qt::Key_PageDown : Qt::Key_Up);
                }
            }
        };
        const QList<std::pair<QPoint, QRgb>> marks = cornerMarks(screenshot);
        const QPoint last = farCorner(screenshot);
        push(-1, -1);
        QCOMPARE(offset(), QPoint(0, 0));
        QVERIFY(showsMark(marks[0].first, marks[0].second));
        push(1, 0);
        QCOMPARE(offset(), QPoint(last.x(), 0));
        QVERIFY(showsMark(marks[1].first, marks[1].second));
        push(0, 1);
        QCOMPARE(offset(), last);
        QVERIFY(showsMark(marks[3].first, marks[3].second));
        push(-1, 0);
        QCOMPARE(offset(), QPoint(0, last.y()));
        QVERIFY(showsMark(marks[2].first, marks[2].second));
        QCOMPARE(b()->viewport()->cursor().shape(), Qt::BitmapCursor); // the work cursor again
        QCOMPARE(f.program->design.steps(), 1); // moving is no step
    }

    // Presses in each corner's view, then both saves: the whole canvas, and
    // what the board shows.
    void pressesInEveryCornerAndBothSaves()
    {
        const QImage picture = withCornerMarks(screenshot);
        openPicture(picture);
        QImage expected = picture;
        const QPoint last = farCorner(screenshot);
        for (const QPoint corner : {QPoint(0, 0), QPoint(last.x(), 0), last, QPoint(0, last.y())}) {
            b()->moveView(corner - offset());
            QCOMPARE(offset(), corner);
            for (const QPoint at : {QPoint(5, 5), QPoint(800, 500), QPoint(400, 250)}) {
                f.press(at);
                expected = brushReference(expected, corner + at, 5, 5);
            }
        }
        QCOMPARE(f.canvas(), expected);

        f.platform->dialogAnswers = {dir.filePath("whole.png")};
        f.key(b(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        QCOMPARE(f.platform->dialogs.size(), 2); // the open dialog, then this one
        QVERIFY(f.waitForWork(30000));
        QImage saved(dir.filePath("whole.png"));
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), expected);

        b()->moveView({-300, -200});
        f.save(dir.filePath("shown.png"));
        QCOMPARE(QImage(dir.filePath("shown.png")).convertToFormat(QImage::Format_RGB32),
                 expected.copy(b()->view()));
        QVERIFY(f.platform->errors.isEmpty());
    }

    void blockAcrossTheBoardsEdgeContinuesBeyondIt()
    {
        const QImage picture = withCornerMarks(screenshot);
        openPicture(picture);
        f.units().countAcross->setText("40");
        const QPoint at(840, 100);
        const QPoint onCanvas = offset() + at;
        f.press(at);
        b()->moveView({200, 0});
        QCOMPARE(f.canvas(), brushReference(picture, onCanvas, 5, 40));
        // The part past the old edge is on the board now.
        const QPoint beyond = onCanvas + QPoint(100, 2) - offset();
        QVERIFY(b()->rect().contains(beyond));
        QCOMPARE(b()->shownPixels().pixel(beyond), picture.pixel(onCanvas + QPoint(100, 0)));
    }

    // A move shifts what stays in view within the window's image and paints
    // only what comes into view (and the rows under the hint); a press then
    // repaints only what it changed. What the window shows must each time be
    // what painting it all afresh gives.
    void theWindowShowsTheViewAfterMovesAndPresses()
    {
        openPicture(withCornerMarks(screenshot));
        const QRect area(b()->mapTo(&f.window(), QPoint()), board);
        const auto onScreen = [&] {
            QApplication::processEvents();
            return f.window()
                .screen()
                ->grabWindow(f.window().winId(), area.x(), area.y(), area.width(), area.height())
                .toImage();
        };
        const QList<QPoint> moves = {{0, 60}, {0, -23}, {7, 5}, {-13, 9}, {200, 0}, {-5000, 0}};
        for (const QPoint by : moves) {
            b()->moveView(by);
            QCOMPARE(onScreen(), f.window().grab(area).toImage());
            f.press({400, 250});
            QCOMPARE(onScreen(), f.window().grab(area).toImage());
        }
    }

    void largerInOneDirectionMovesOnlyInThatOne()
    {
        const QImage tall = withCornerMarks({600, 2340});
        openPicture(tall);
        QCOMPARE(f.canvas().size(), QSize(851, 2340));
        const QPoint start = offset();
        QCOMPARE(start.x(), 0);
        wheel(b()->viewport(), {0, -120}, Qt::ShiftModifier);
        b()->moveView({100, 0});
        QCOMPARE(offset().x(), 0);
        wheel(b()->viewport(), {0, -120});
        QVERIFY(offset().y() > start.y());
    }

    void nothingOfItWithPicturesNoLargerThanTheBoard_data()
    {
        QTest::addColumn<QSize>("size"); // empty: the sample
        QTest::newRow("the sample") << QSize();
        QTest::newRow("440 x 350") << QSize(440, 350);
        QTest::newRow("the board's size") << board;
    }

    void nothingOfItWithPicturesNoLargerThanTheBoard()
    {
        QFETCH(QSize, size);
        if (size.isValid())
            openPicture(withCornerMarks(size));
        const QImage before = f.canvas();
        wheel(b()->viewport(), {0, -120});
        wheel(b()->viewport(), {0, -120}, Qt::ShiftModifier);
        b()->setFocus();
        QTest::keyClick(b(), Qt::Key_PageDown);
        QTest::mousePress(b()->viewport(), Qt::MiddleButton, {}, {400, 300});
        QTest::mouseMove(b()->viewport(), {100, 100});
        QTest::mouseRelease(b()->viewport(), Qt::MiddleButton, {}, {100, 100});
        QCOMPARE(offset(), QPoint(0, 0));
        QCOMPARE(f.canvas(), before);
        QCOMPARE(f.canvas().size(), board);
        QVERIFY(!f.command("saveWholePicture")->isVisible());
        for (QWidget *w : f.units().workArea->findChildren<QWidget *>())
            QVERIFY2(w == b() || b()->isAncestorOf(w) || !w->isVisible(),
                     qPrintable(w->metaObject()->className()));
    }

    void undoOutOfViewBringsItIntoView()
    {
        openPicture(withCornerMarks(screenshot));
        b()->moveView({-2000, -2000});
        f.press({100, 100});
        b()->moveView({2000, 2000});
        QVERIFY(!b()->view().contains(QPoint(100, 100)));
        f.undo();
        QVERIFY(b()->view().contains(QRect(100, 100, 25, 25)));
        b()->moveView({2000, 2000});
        f.key(b(), QKeySequence(Qt::CTRL | Qt::Key_Y));
        QVERIFY(b()->view().contains(QRect(100, 100, 25, 25)));
    }

    void copyTakesTheWholeCanvas()
    {
        openPicture(withCornerMarks(screenshot));
        f.press({300, 200});
        f.key(b(), QKeySequence::Copy);
        QVERIFY(f.waitForWork(30000));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->formats(), QStringList("image/png")); // encoded already
        QCOMPARE(QImage::fromData(data->data("image/png")).convertToFormat(QImage::Format_RGB32),
                 f.canvas());
    }

    // A picture smaller than the board one way: 保存整张图片 and Ctrl+C
    // write the picture alone, with the press inside it and nothing of the
    // board's margin, where a press changes nothing of the picture.
    void theWholePictureIsThePicturesOwnExtent_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("720 x 1688, a phone's page") << QSize(720, 1688);
        QTest::newRow("1600 x 400, a wide strip") << QSize(1600, 400);
    }

    void theWholePictureIsThePicturesOwnExtent()
    {
        QFETCH(QSize, size);
        const QImage picture = withCornerMarks(size);
        openPicture(picture);
        const QRect area = f.program->design.pictureArea();
        QCOMPARE(area.size(), size);
        QVERIFY(f.command("saveWholePicture")->isVisible());
        // A press inside the picture, and one in the margin beside it.
        const QPoint inside = area.center() - offset();
        f.press(inside);
        const QPoint margin = area.left() > 0 ? QPoint(area.left() / 2, 200)
                                              : QPoint(300, (area.top() - offset().y()) / 2);
        QVERIFY(!area.contains(margin + offset()));
        f.press(margin);
        const QImage expected
            = testsupport::brushReference(picture, area.center() - area.topLeft(), 5, 5);

        const QString saved = dir.filePath("whole.png");
        f.platform->dialogAnswers = {saved};
        f.command("saveWholePicture")->trigger();
        // Proposed beside the picture, under its own name.
        QCOMPARE(f.platform->dialogs.last().proposedName, dir.filePath("picture_打码.png"));
        QVERIFY(f.waitForWork(30000));
        QVERIFY(f.platform->errors.isEmpty());
        QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), expected);

        f.key(b(), QKeySequence::Copy);
        QVERIFY(f.waitForWork(30000));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(QImage::fromData(data->data("image/png")).convertToFormat(QImage::Format_RGB32),
                 expected);
    }

    void savingTheWholePictureOverItselfAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    // A picture wider than the board but not as tall: the question names
    // the photo's own size, which is the design's: the board's margins are
    // no part of the picture.
    void savingTheWholePictureOverItselfAsksFirst()
    {
        QFETCH(bool, yes);
        const QSize wide(1920, 400);
        openPicture(withCornerMarks(wide));
        const QString path = dir.filePath("picture.png");
        f.platform->confirmAnswer = yes;
        f.platform->dialogAnswers = {path};
        f.command("saveWholePicture")->trigger();
        QCOMPARE(f.platform->questions.size(), 1);
        QVERIFY(f.platform->questions[0].contains("1920 × 400"));
        QVERIFY(!f.platform->questions[0].contains("1920 × 543"));
        if (yes)
            QVERIFY(f.waitForWork(30000));
        QVERIFY(f.platform->errors.isEmpty());
        QCOMPARE(QImageReader(path).size(), wide);
    }

    // A 12 MP canvas takes seconds to encode as PNG; the window goes on.
    void savingAWholePhotoKeepsTheWindowPainting()
    {
        QImage photo(4032, 3024, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb((x * 7) % 256, (y * 3) % 256, (x ^ y) % 256));
        f.program->design.setPicture(photo, {});
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        f.platform->dialogAnswers = {dir.filePath("photo.png")};
        QElapsedTimer saving;
        saving.start();
        f.command("saveWholePicture")->trigger();
        QVERIFY(f.waitForWork(60000));
        qInfo() << "saved in" << saving.elapsed() << "ms," << ticks << "ticks";
        QVERIFY(ticks >= saving.elapsed() / 10 / 3);
        QVERIFY(f.platform->errors.isEmpty());
        QCOMPARE(QImageReader(dir.filePath("photo.png")).size(), photo.size());
    }

    // Over 512 MiB of canvas, only the centre is decoded, as before.
    void pictureOverTheBoundOpensAsBefore()
    {
        const QString path = dir.filePath("huge.jpg");
        const QSize huge(12000, 11200); // 134.4 MP
        QVERIFY(testsupport::writeJpeg(path, huge, testsupport::squares));
        QVERIFY(f.open(path));
        QVERIFY(f.platform->errors.isEmpty());
        QCOMPARE(f.canvas().size(), board);
        wheel(b()->viewport(), {0, -120});
        QCOMPARE(offset(), QPoint(0, 0));
        QVERIFY(!f.command("saveWholePicture")->isVisible());
    }
};

QTEST_MAIN(ViewTest)
#include "test_view.moc"
