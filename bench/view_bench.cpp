// Repainting the whole board after its view has moved over a 1920 x 1080
// canvas, against copying the board's bytes once.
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
            std::memcpy(to.scanLine(y), from.constScanLine(y + 1) + 4,
                        std::size_t(to.bytesPerLine()));
        benchmark::ClobberMemory();
    }
}

// What the window does after a move: the board paints all of itself from
// the canvas into the window's image.
void BM_RepaintAfterMove(benchmark::State &state)
{
    Design design(Board::imageSize);
    design.begin(screenshot(), {});
    Board board;
    board.showDesign(design);
    board.show();
    QApplication::processEvents();
    int step = 1;
    for (auto _ : state) {
        board.moveView({step, step});
        step = -step;
        QApplication::processEvents();
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_MemcpyBoard);
BENCHMARK(BM_MemcpyBoardRows);
BENCHMARK(BM_RepaintAfterMove);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
