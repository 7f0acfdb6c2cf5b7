// How long opening a photo takes through the program's own reading code,
// against the full decode of the 12 MP photo and against decoding a picture
// of the board's size (the floor). Also prints how much the 108 MP photo
// raises the peak resident memory.
#include "design/design.h"
#include "pictures/reading.h"
#include "support/jpegwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Smooth light with fine grain, so the entropy coder has a photo's work to do.
QRgb photoLike(int x, int y)
{
    const unsigned grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 27; // 0..31
    return qRgb(int((x / 40 + grain) % 256), int((y / 30 + grain) % 256), int((x + y) / 70 % 256));
}

struct Photo {
    const char *name;
    QSize size;
    testsupport::Scans scans;
};

const Photo photos[] = {
    {"board.jpg", Design::boardSize, testsupport::Scans::Baseline},
    {"12mp.jpg", {4032, 3024}, testsupport::Scans::Baseline},
    {"48mp.jpg", {8000, 6000}, testsupport::Scans::Baseline},
    {"108mp.jpg", {12000, 9000}, testsupport::Scans::Baseline},
    {"48mp-progressive.jpg", {8000, 6000}, testsupport::Scans::Progressive},
};

QTemporaryDir *folder = nullptr;

QString pathOf(const char *name)
{
    return folder->filePath(QString::fromLatin1(name));
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void open(benchmark::State &state, const char *name)
{
    const QString path = pathOf(name);
    for (auto _ : state) {
        const picturefile::ReadResult result = picturefile::read(path, Design::boardSize);
        if (result.picture.isNull())
            state.SkipWithError(qPrintable(result.error));
        benchmark::DoNotOptimize(result.picture.constBits());
    }
}

// Qt's own full decode of a photo, the reference for opening it whole.
void fullDecode(benchmark::State &state, const char *name)
{
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    for (auto _ : state) {
        QImageReader reader(pathOf(name));
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        benchmark::DoNotOptimize(picture.constBits());
    }
    QImageReader::setAllocationLimit(limit);
}

// A photo opened whole, as a canvas larger than the board is: decoded and
// made the design's canvas, ready to move over and press on.
void openWhole(benchmark::State &state, const char *name)
{
    const QString path = pathOf(name);
    QImageReader::setAllocationLimit(int(Design::canvasByteBound >> 20));
    for (auto _ : state) {
        Design design;
        const picturefile::ReadResult result
            = picturefile::read(path, {Design::boardSize, Design::canvasByteBound});
        design.setPicture(result.picture, {path, result.fullSize});
        if (design.canvas().size() != result.fullSize)
            state.SkipWithError("not opened whole");
        benchmark::DoNotOptimize(design.canvas().constBits());
    }
}

BENCHMARK_CAPTURE(fullDecode, BM_FullDecode12MP, "12mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullDecode, BM_FullDecode48MP, "48mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openWhole, OpenWhole12MP, "12mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openWhole, OpenWhole48MP, "48mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, Floor, "board.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, Open12MP, "12mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, Open48MP, "48mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, Open108MP, "108mp.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open, Open48MPProgressive, "48mp-progressive.jpg")->Unit(benchmark::kMillisecond);

// Opens one photo in a fresh process of this program, whose peak is not yet
// raised by writing the photos, and prints how much the opening raised it.
int printPeakRaise(const char *self, const char *name)
{
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray path = QFile::encodeName(pathOf(name));
        execl("/proc/self/exe", self, "--peak-of", path.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int peakOf(const char *path)
{
    // Opened as the program opens it: whole where its canvas takes at most
    // 512 MiB, else its centre, and made the design's canvas.
    QImageReader::setAllocationLimit(int(Design::canvasByteBound >> 20));
    Design design;
    const long before = peakResidentKiB();
    const picturefile::ReadResult result
        = picturefile::read(QFile::decodeName(path), {Design::boardSize, Design::canvasByteBound});
    design.setPicture(result.picture, {});
    std::printf("peak resident memory raised by opening %s: %.1f MiB (its canvas: %.1f MiB)\n",
                qPrintable(QFileInfo(QFile::decodeName(path)).fileName()),
                double(peakResidentKiB() - before) / 1024,
                double(design.canvas().sizeInBytes()) / 1024 / 1024);
    return result.picture.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-of") == 0)
        return peakOf(argv[2]);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    for (const Photo &photo : photos)
        if (!testsupport::writeJpeg(pathOf(photo.name), photo.size, photoLike, photo.scans))
            return 1;
    for (const char *name : {"108mp.jpg", "48mp-progressive.jpg", "12mp.jpg"})
        if (printPeakRaise(argv[0], name) != 0)
            return 1;
    std::fflush(stdout);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
