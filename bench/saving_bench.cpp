// Copying and saving a whole photo as PNG through the program's encoder,
// against Qt's own PNG encoding of the same canvas (its default level):
// Ctrl+C of a 12 MP canvas (the quick level), 保存整张图片 of a 48 MP one
// to a file. The canvases are photos with a few presses painted on them.
#include "mosaic/brush.h"
#include "pictures/png.h"
#include "pictures/writing.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Smooth light with grain, as a photo decodes, and mosaic blocks over it.
QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const unsigned grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 28;
            line[x] = qRgb(int((x / 40 + grain) % 256), int((y / 30 + grain) % 256),
                           int((x + y) / 70 % 256));
        }
    }
    for (int i = 0; i < 40; ++i)
        mosaic::paintMosaic(image, {{i * size.width() / 41, i * size.height() / 41}, {60, 20}});
    return image;
}

const QImage &twelve()
{
    static const QImage image = canvas({4032, 3024});
    return image;
}

const QImage &fortyEight()
{
    static const QImage image = canvas({8000, 6000});
    return image;
}

QByteArray qtPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

void BM_QtPng12MP(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qtPng(twelve()));
}

void BM_CopyPng12MP(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(picturefile::encodePng(twelve(), 1));
}

void BM_QtPng48MP(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qtPng(fortyEight()));
}

void BM_SavePng48MP(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        if (!picturefile::write(fortyEight(), dir.filePath("whole.png")).isEmpty())
            state.SkipWithError("the save failed");
}

} // namespace

BENCHMARK(BM_QtPng12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyPng12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtPng48MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePng48MP)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // How large the files are, once.
    QTemporaryDir dir;
    picturefile::write(fortyEight(), dir.filePath("whole.png"));
    std::printf("\nsize 48 MP PNG|%lld|%lld\nsize 12 MP copy|%lld|%lld\n",
                QFile(dir.filePath("whole.png")).size(), qtPng(fortyEight()).size(),
                picturefile::encodePng(twelve(), 1).size(), qtPng(twelve()).size());
    return 0;
}
