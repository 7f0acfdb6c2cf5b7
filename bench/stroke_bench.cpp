// A stroke's step (one motion event that adds a column of cells to the
// stroke) against a press that paints the same cells, both through the
// design, on a photo-like canvas wide enough for thousands of steps.
#include "design/design.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

Design &design()
{
    static Design *const design = [] {
        QImage canvas(20000, 600, QImage::Format_RGB32);
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                canvas.setPixel(x, y, qRgb((x * 7 + y) & 255, (x ^ y) & 255, (x * y) & 255));
        auto *design = new Design;
        design->setPicture(canvas, {});
        return design;
    }();
    return *design;
}

constexpr int strokeRow = 100, pressRow = 400;

void BM_StrokeStep(benchmark::State &state)
{
    int x = 0;
    for (auto _ : state) {
        if (x == 0 || x >= 19900) {
            state.PauseTiming();
            x = 5;
            design().endStroke();
            design().press({x, strokeRow}, {1, 5});
            state.ResumeTiming();
        }
        x += 5;
        design().strokeTo({x, strokeRow});
    }
    design().endStroke();
}

void BM_PressOfTheSameCells(benchmark::State &state)
{
    int x = 0;
    for (auto _ : state) {
        x = x >= 19900 ? 5 : x + 5;
        design().press({x, pressRow}, {1, 5});
    }
    design().endStroke();
}

} // namespace

BENCHMARK(BM_StrokeStep);
BENCHMARK(BM_PressOfTheSameCells);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
