// How long one press of the brush takes on the board's image, against the
// naive way (one QPainter::fillRect per cell) and against the floor of
// writing every byte of the image once.
#include "mosaic/brush.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QImage boardImage()
{
    QImage image(851, 543, QImage::Format_RGB32); // the board's
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    return image;
}

void naivePress(QImage &image, QPoint at, int rows, int cols)
{
    QPainter painter(&image);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const QPoint corner = at + QPoint(col, row) * mosaic::cellSize;
            if (image.rect().contains(corner))
                painter.fillRect(QRect(corner, QSize(5, 5)), QColor(image.pixel(corner)));
        }
}

void press(benchmark::State &state, QPoint at, std::int64_t rows, std::int64_t cols)
{
    QImage image = boardImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mosaic::paintMosaic(image, at, {cols, rows}));
        benchmark::ClobberMemory();
    }
}

void BM_Memset(benchmark::State &state)
{
    QImage image = boardImage();
    for (auto _ : state) {
        std::memset(image.bits(), 0x7f, std::size_t(image.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

void BM_DefaultPress(benchmark::State &state)
{
    press(state, {400, 300}, 5, 5);
}
void BM_FullBoardPress(benchmark::State &state)
{
    press(state, {0, 0}, 109, 171);
}
void BM_HugePress(benchmark::State &state)
{
    press(state, {400, 300}, 999999999, 999999999);
}

void BM_NaiveDefaultPress(benchmark::State &state)
{
    QImage image = boardImage();
    for (auto _ : state)
        naivePress(image, {400, 300}, 5, 5);
}

void BM_NaiveFullBoardPress(benchmark::State &state)
{
    QImage image = boardImage();
    for (auto _ : state)
        naivePress(image, {0, 0}, 109, 171);
}

// The huge press done the naive way would take 10^18 cells and never end.

} // namespace

BENCHMARK(BM_Memset);
BENCHMARK(BM_DefaultPress);
BENCHMARK(BM_NaiveDefaultPress);
BENCHMARK(BM_FullBoardPress);
BENCHMARK(BM_NaiveFullBoardPress);
BENCHMARK(BM_HugePress);
BENCHMARK_MAIN();
