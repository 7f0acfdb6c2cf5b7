#include "faces.h"

#include <QFileInfo>
#include <QThread>

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <mutex>

namespace finder {
namespace {

constexpr int side = 256; // of the model's input, grey copied to red, green and blue
constexpr float sure = 0.75f;
// Within a tile the model finds faces of about 24 to 96 pixels. The picture
// is looked at reduced so that a face of 40 pixels is 28, then a third as
// large again and again, down to a single tile; tiles overlap by the
// largest face, which each level thus sees whole in one of them.
constexpr int smallest = 40;
constexpr double firstScale = 0.7;
constexpr double levelToLevel = 3;
constexpr int overlap = 96;
constexpr int flat = 12; // grey levels from a tile's darkest to its lightest

struct Detection {
    QRectF box;
    float score;
};

double overlapOf(const QRectF &a, const QRectF &b)
{
    const QRectF both = a & b;
    const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
    return smaller > 0 ? both.width() * both.height() / smaller : 0;
}

} // namespace

struct Faces::Model {
    cv::dnn::Net net;
    std::vector<cv::String> outputs;

    // The faces in a tile of the model's size, in the tile's pixels: the
    // model's two layers of anchors, 16 × 16 cells of two and 8 × 8 of six.
    QList<Detection> detect(const QImage &tile)
    {
        const int dims[] = {1, side, side, 3};
        cv::Mat input(4, dims, CV_32F);
        float *to = input.ptr<float>();
        for (int y = 0; y < side; ++y) {
            const uchar *row = tile.constScanLine(y);
            for (int x = 0; x < side; ++x) {
                const float v = float(row[x]) / 127.5f - 1;
                *to++ = v;
                *to++ = v;
                *to++ = v;
            }
        }
        net.setInput(input);
        std::vector<cv::Mat> results;
        net.forward(results, outputs);
        const auto named = [&](const char *name) {
            const auto at = std::find(outputs.begin(), outputs.end(), cv::String(name));
            return results[std::size_t(at - outputs.begin())];
        };
        struct Layer {
            const char *scores, *boxes;
            int cells, anchors;
        };
        QList<Detection> found;
        for (const Layer &layer : {Layer{"Identity:0", "Identity_2:0", 16, 2},
                                   Layer{"Identity_1:0", "Identity_3:0", 8, 6}}) {
            const cv::Mat scores = named(layer.scores), boxes = named(layer.boxes);
            if (scores.total() != std::size_t(layer.cells * layer.cells * layer.anchors)
                || boxes.total() != scores.total() * 16)
                continue;
            const float *score = scores.ptr<float>();
            const float *box = boxes.ptr<float>();
            for (int i = 0; i < layer.cells * layer.cells * layer.anchors; ++i) {
                const float sureness = 1 / (1 + std::exp(-score[i]));
                if (sureness < sure)
                    continue;
                const int cell = i / layer.anchors;
                const double step = double(side) / layer.cells;
                const float *r = box + std::ptrdiff_t(i) * 16;
                const QPointF centre((cell % layer.cells + 0.5) * step + r[0],
                                     (cell / layer.cells + 0.5) * step + r[1]);
                found.append(
                    {QRectF(centre - QPointF(r[2], r[3]) / 2, QSizeF(r[2], r[3])), sureness});
            }
        }
        return found;
    }
};

Faces::Faces(const QString &model)
    : m_path(model)
{
    if (!QFileInfo(model).isFile())
        return;
    // OpenCV's own threads would only compete with the copies of the model.
    cv::setNumThreads(1);
    if (std::unique_ptr<Model> first = load())
        m_models.push_back(std::move(first));
}

std::unique_ptr<Faces::Model> Faces::load() const
{
    try {
        auto loaded = std::make_unique<Model>();
        loaded->net = cv::dnn::readNetFromONNX(m_path.toStdString());
        loaded->outputs = loaded->net.getUnconnectedOutLayersNames();
        return loaded;
    } catch (const cv::Exception &) {
        return nullptr; // a damaged model finds nothing, and says so as a missing one does
    }
}

Faces::~Faces() = default;

bool Faces::ready() const
{
    return !m_models.empty();
}

QString Faces::besideTheHelper()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
        + QStringLiteral("/blazeface/face_detection_back_256x256_barracuda.onnx");
}

QList<QRect> Faces::in(const QImage &grey)
{
    if (m_models.empty() || grey.isNull())
        return {};
    // Every tile of every level, looked at by as many copies of the model as
    // the cores pay for, each on a thread of its own.
    struct Tile {
        qsizetype level;
        QPoint at;
    };
    QList<QImage> levels;
    QList<double> scales;
    QList<Tile> tiles;
    const int longest = std::max(grey.width(), grey.height());
    for (double scale = std::min(firstScale, 1.0);; scale /= levelToLevel) {
        scale = std::max(scale, std::min(1.0, double(side) / longest));
        levels.append(scale == 1 ? grey
                                 : grey.scaled(std::max(1, int(grey.width() * scale)),
                                               std::max(1, int(grey.height() * scale)),
                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scales.append(scale);
        const auto starts = [](int length) {
            QList<int> at{0};
            while (at.back() + side < length)
                at.append(std::min(at.back() + side - overlap, length - side));
            return at;
        };
        for (const int top : starts(levels.back().height()))
            for (const int left : starts(levels.back().width()))
                tiles.append({levels.size() - 1, {left, top}});
        if (longest * scale <= side)
            break;
    }
    std::atomic<qsizetype> next = 0;
    std::mutex finding;
    QList<Detection> found;
    const auto look = [&](Model &model) {
        QImage tile(side, side, QImage::Format_Grayscale8);
        for (qsizetype t = next++; t < tiles.size(); t = next++) {
            const QImage &level = levels[tiles[t].level];
            const double scale = scales[tiles[t].level];
            // Beyond the picture, mid-grey.
            tile.fill(128);
            const QRect part = QRect(tiles[t].at, QSize(side, side)) & level.rect();
            uchar darkest = 255, lightest = 0;
            for (int y = 0; y < part.height(); ++y) {
                const uchar *row = level.constScanLine(part.top() + y) + part.left();
                const auto [low, high] = std::minmax_element(row, row + part.width());
                darkest = std::min(darkest, *low);
                lightest = std::max(lightest, *high);
                std::copy_n(row, part.width(), tile.scanLine(y));
            }
            // A tile of one flat colour (a page's margin, a bubble) holds no
            // face: the model is not asked.
            if (lightest - darkest <= flat)
                continue;
            for (Detection d : model.detect(tile)) {
                d.box.translate(tiles[t].at);
                d.box = QRectF(d.box.topLeft() / scale, d.box.size() / scale);
                if (d.box.width() >= smallest * 0.8) {
                    const std::lock_guard lock(finding);
                    found.append(d);
                }
            }
        }
    };
    // A copy of the model for each sixteen tiles, up to eight and the cores:
    // a screenshot takes one to three (each copy holds 11 MB), a photo of
    // 12 MP eight. The copies load on the threads that use them.
    const std::size_t copies
        = std::clamp<std::size_t>(std::size_t(tiles.size()) / 16, 1,
                                  std::size_t(std::clamp(QThread::idealThreadCount(), 1, 8)));
    while (m_models.size() < copies)
        m_models.push_back(nullptr);
    std::vector<std::future<void>> looking;
    for (std::size_t i = 1; i < copies; ++i)
        looking.push_back(std::async(std::launch::async, [&, i] {
            if (!m_models[i])
                m_models[i] = load();
            if (m_models[i])
                look(*m_models[i]);
        }));
    look(*m_models.front());
    for (std::future<void> &copy : looking)
        copy.get();
    // The surest of the boxes that overlap stands for them all; a box inside
    // a larger one is the same face found again, or a part of it.
    std::sort(found.begin(), found.end(),
              [](const Detection &a, const Detection &b) { return a.score > b.score; });
    QList<QRectF> faces;
    for (const Detection &d : found) {
        const auto same = std::find_if(faces.begin(), faces.end(),
                                       [&](const QRectF &f) { return overlapOf(f, d.box) > 0.5; });
        if (same == faces.end())
            faces.append(d.box);
        else if (d.box.width() > same->width())
            *same = d.box | *same;
    }
    QList<QRect> boxes;
    for (const QRectF &face : faces)
        if (const QRect box = face.toAlignedRect() & grey.rect(); !box.isEmpty())
            boxes.append(box);
    return boxes;
}

bool Faces::anyIn(const QImage &grey)
{
    return !in(grey).isEmpty()
        || !in(grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                .isEmpty();
}

} // namespace finder
