// Moving the view over a 1920 x 1080 canvas and painting what the move
// leaves to paint, against copying the board's bytes once.
#include "design/design.h"
#include "ui/mainwindow.h"
#include "view/board.h"

#include <QApplication>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QImage screenshot()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    return image;
}

void BM_MemcpyBoard(benchmark::State &state)
{
    const QImage from = screenshot().copy(0, 0, 851, 543);
    QImage to(from.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), std::size_t(from.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

// The least any painting of the board from the canvas does: one copy of
// each of its rows, which lie a canvas's width apart.
void BM_MemcpyBoardRows(benchmark::State &state)
{
    const QImage from = screenshot();
    QImage to(851, 543, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int y = 0; y < to.height(); ++y)
            std::memcpy(to.scanLine(y), from.constScanLine(y + 1) + 4,
                        std::size_t(to.bytesPerLine()));
        benchmark::ClobberMemory();
    }
}

// The window, or the board alone, showing a 1920 x 1080 screenshot.
struct ShownScreenshot {
    explicit ShownScreenshot(bool inWindow)
        : board(inWindow ? window.units().board : &alone)
    {
        alone.resize(Design::boardSize);
        design.begin(screenshot(), {});
        board->showDesign(design);
        if (inWindow)
            window.show();
        else
            alone.show();
        QApplication::processEvents();
    }
    Design design;
    MainWindow window;
    Board alone;
    Board *board;
};

// Moves the view by `by` and back, again and again, each time letting the
// window paint what the move leaves to paint.
void moveBackAndForth(benchmark::State &state, bool inWindow, QPoint by)
{
    ShownScreenshot shown(inWindow);
    for (auto _ : state) {
        shown.board->moveView(by);
        by = -by;
        QApplication::processEvents();
        benchmark::ClobberMemory();
    }
}

// A move further than the board (or a new picture): the board alone paints
// all of itself from the canvas.
void BM_RepaintAfterMove(benchmark::State &state)
{
    moveBackAndForth(state, false, {Design::boardSize.width(), 0});
}

// A wheel notch (three lines of 20 pixels) in the window: the hint lies over
// the board, so Qt paints the whole view again, and the position marks.
void BM_WheelMoveInWindow(benchmark::State &state)
{
    moveBackAndForth(state, true, {0, 60});
}

// A step of a middle-button drag in the window, both ways at once.
void BM_DragMoveInWindow(benchmark::State &state)
{
    moveBackAndForth(state, true, {7, 5});
}

// A wheel notch up and down (with Ctrl, a zoom step out and in), in the
// window, over a photo of that size at `zoom`.
void wheelNotchesAt(benchmark::State &state, double zoom, QSize size = {4032, 3024},
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QImage photo(size, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    Design design;
    design.begin(photo, {});
    MainWindow window;
    Board *board = window.units().board;
    board->showDesign(design);
    window.show();
    while (board->zoom() > zoom)
        board->zoomBy(-1);
    QApplication::processEvents();
    const QPointF at(400, 250);
    int notch = -120;
    for (auto _ : state) {
        QWheelEvent event(at, board->viewport()->mapToGlobal(at), {}, {0, notch}, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(board->viewport(), &event);
        notch = -notch;
        QApplication::processEvents();
        benchmark::ClobberMemory();
    }
}

void BM_WheelNotchAt100(benchmark::State &state)
{
    wheelNotchesAt(state, 1);
}

void BM_WheelNotchAt25(benchmark::State &state)
{
    wheelNotchesAt(state, 0.25);
}

// The largest canvas, 134 MP: the board paints from it directly at every zoom.
constexpr QSize largest{13400, 10000};

void BM_WheelNotchAt100On134MP(benchmark::State &state)
{
    wheelNotchesAt(state, 1, largest);
}

void BM_WheelNotchAt25On134MP(benchmark::State &state)
{
    wheelNotchesAt(state, 0.25, largest);
}

// Ctrl+wheel between 1/3 and 1/2 over the largest canvas.
void BM_ZoomNotchOn134MP(benchmark::State &state)
{
    wheelNotchesAt(state, 1.0 / 3, largest, Qt::ControlModifier);
}

} // namespace

BENCHMARK(BM_WheelNotchAt100);
BENCHMARK(BM_WheelNotchAt25);
BENCHMARK(BM_WheelNotchAt100On134MP);
BENCHMARK(BM_WheelNotchAt25On134MP);
BENCHMARK(BM_ZoomNotchOn134MP);
BENCHMARK(BM_MemcpyBoard);
BENCHMARK(BM_MemcpyBoardRows);
BENCHMARK(BM_RepaintAfterMove);
BENCHMARK(BM_WheelMoveInWindow);
BENCHMARK(BM_DragMoveInWindow);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
