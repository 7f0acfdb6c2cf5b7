// The two looks 自动打码 takes for people: faces in a 12 MP photo through the
// model, and a phone chat's avatars by its layout. Photos from Debian's
// sample data (scripts/setup --tests).
#include "finder/avatars.h"
#include "finder/faces.h"
#include "procstatus.h"

#include <QCoreApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

const QString samples = QStringLiteral(SAMPLE_PHOTOS);

// The process's peak resident memory so far.
double peakMiB()
{
    return statusKiB(QStringLiteral("self"), "VmHWM") / 1024.0;
}

// A 4000 × 3000 photo of coffee with nine faces of 40 to 300 pixels on it.
QImage photo()
{
    QImage picture = QImage(samples + "/skimage/coffee.png")
                         .scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage face("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");
    QPainter painter(&picture);
    int left = 100;
    for (const int width : {40, 60, 90, 120, 160, 200, 240, 280, 300}) {
        const double scale = width / 215.0; // the face's width in that photo
        painter.drawImage(QRect(left, 1000, int(512 * scale), int(600 * scale)), face);
        left += int(512 * scale) + 40;
    }
    return picture;
}

// A 1080 × 2340 chat: avatars of 96 pixels beside each message.
QImage chat()
{
    QImage picture(1080, 2340, QImage::Format_RGB32);
    picture.fill(QColor(237, 237, 237));
    const QImage face = QImage(samples + "/skimage/astronaut.png").copy(130, 30, 190, 190);
    QPainter painter(&picture);
    for (int y = 40, i = 0; y + 120 < 2340; y += 150, ++i) {
        const bool mine = i % 3 == 1;
        const QRect avatar(mine ? 1080 - 24 - 96 : 24, y, 96, 96);
        painter.drawImage(avatar, face);
        painter.fillRect(mine ? QRect(500, y, 440, 96) : QRect(144, y, 300 + 40 * (i % 4), 96),
                         mine ? QColor(149, 236, 105) : Qt::white);
    }
    return picture;
}

void BM_FacesIn12MPPhoto(benchmark::State &state)
{
    finder::Faces faces(
        QCoreApplication::applicationDirPath()
        + "/../libexec/brimlow/blazeface/face_detection_back_256x256_barracuda.onnx");
    if (!faces.ready())
        return state.SkipWithError("no model");
    const QImage grey = photo().convertToFormat(QImage::Format_Grayscale8);
    for (auto _ : state)
        benchmark::DoNotOptimize(faces.in(grey));
    // The same counters for both (the CSV report wants them): how many were
    // found, and the process's peak, what the helper holds for faces (the
    // photo, its levels and the copies of the model).
    state.counters["found"] = double(faces.in(grey).size());
    state.counters["peak MiB"] = peakMiB();
}
BENCHMARK(BM_FacesIn12MPPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AvatarsInPhoneChat(benchmark::State &state)
{
    const QImage grey = chat().convertToFormat(QImage::Format_Grayscale8);
    for (auto _ : state)
        benchmark::DoNotOptimize(finder::avatarsIn(grey));
    state.counters["found"] = double(finder::avatarsIn(grey).size());
    state.counters["peak MiB"] = peakMiB();
}
BENCHMARK(BM_AvatarsInPhoneChat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
