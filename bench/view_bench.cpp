// Moving the view over a 1920 x 1080 canvas and painting what the move
// leaves to paint, against the floor of copying the board's bytes once.
#include "mosaic/board.h"
#include "mosaic/design.h"

#include <QApplication>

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
            std::memcpy(to.scanLine(y), from.constScanLine(y + 1) + 4, std::size_t(to.bytesPerLine()));
        benchmark::ClobberMemory();
    }
}

struct ShownScreenshot
{
    ShownScreenshot()
    {
        design.begin(screenshot(), {});
        board.showDesign(design);
        board.show();
        QApplication::processEvents();
    }
    Design design{Board::imageSize};
    Board board;
};

// Moves the view from the canvas's left edge by `by` and back, again and
// again, and paints what each move leaves to paint, as the window does.
void moveBackAndForth(benchmark::State &state, QPoint by)
{
    ShownScreenshot shown;
    shown.board.moveView({-shown.design.canvas().width(), 0});
    QApplication::processEvents();
    for (auto _ : state) {
        shown.board.moveView(by);
        by = -by;
        QApplication::processEvents();
        benchmark::ClobberMemory();
    }
}

// A move further than the board: all of it is painted from the canvas.
void BM_RepaintAfterMove(benchmark::State &state)
{
    moveBackAndForth(state, {Board::imageSize.width() + 1, 0});
}

// A wheel notch: three lines of 20 pixels. What stays in view moves within
// the window's image, and the strip that comes into view is painted.
void BM_WheelMove(benchmark::State &state)
{
    moveBackAndForth(state, {0, 60});
}

// A step of a middle-button drag, in both directions at once.
void BM_DragMove(benchmark::State &state)
{
    moveBackAndForth(state, {7, 5});
}

} // namespace

BENCHMARK(BM_MemcpyBoard);
BENCHMARK(BM_MemcpyBoardRows);
BENCHMARK(BM_RepaintAfterMove);
BENCHMARK(BM_WheelMove);
BENCHMARK(BM_DragMove);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
