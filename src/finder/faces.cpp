#include "faces.h"

#include <QFileInfo>
#include <QThread>

#include <dlib/image_processing/frontal_face_detector.h>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace finder {

// dlib's detector, as write_face_detector wrote it at build time.
extern const unsigned char frontalFaceDetector[];
extern const std::size_t frontalFaceDetectorSize;

namespace {

constexpr int side = 256; // of the model's input, grey copied to red, green and blue
constexpr float sure = 0.75f;
// A box the model is less sure of is shown to the HOG detector, which finds
// faces of 80 pixels and more: around the box, enlarged to that.
constexpr float doubtful = 0.5f;
constexpr int hogWindow = 80;
constexpr int smallest = 40;
constexpr int flat = 12; // grey levels from a tile's darkest to its lightest
// Within a tile the model finds faces of about 24 to 96 pixels. The picture
// is looked at reduced so that a face of 40 pixels is 28, then a third as
// large again and again, down to a single tile; tiles overlap by the
// largest face, which each level thus sees whole in one of them.
constexpr double firstScale = 0.7;
constexpr double levelToLevel = 3;
constexpr int overlap = 96;
// Drawn, not photographed: a page, its text and its icons leave a fifth or
// more of a square of 12 pixels of a level within two grey levels of one
// value. No face in the sample photos, at any size, leaves less than a
// twelfth of some square so. Large text leaves less here and there, where
// its strokes cross, but a face leaves less in a patch of four squares, a
// step of 6 apart. The model, a fiftieth of a second a tile, is asked only
// about tiles with such a patch: on 56 screenshots of every kind, 49 of
// their 2226 tiles (one square alone: 221; a phone's chat in 40-pixel type,
// one of its 54 tiles against 23).
constexpr int square = 12;
constexpr int drawn = 5;

struct Detection {
    QRectF box;
    float score;
};

// Whether some patch of the tile is photographed: four squares, each beside
// or below the next, where no grey level, with the two on either side of
// it, holds a fifth of the square's pixels.
bool photographed(const QImage &tile)
{
    constexpr int step = square / 2, pixels = square * square;
    int counts[256 + 4] = {}; // two to spare at either end
    uchar values[pixels];
    // Which squares of this row and the row above are photographed.
    const int across = std::max(0, (tile.width() - square) / step + 1);
    std::vector<char> above(std::size_t(across), 0), here = above;
    for (int top = 0; top + square <= tile.height(); top += step) {
        for (int x = 0; x < across; ++x) {
            const int left = x * step;
            for (int y = 0; y < square; ++y)
                std::copy_n(tile.constScanLine(top + y) + left, square, values + y * square);
            for (const uchar v : values)
                ++counts[v + 2];
            // Drawn as soon as one level, with its neighbours, holds a fifth.
            bool drawnSquare = false;
            for (const uchar v : values) {
                const int *near = counts + v;
                if ((near[0] + near[1] + near[2] + near[3] + near[4]) * drawn >= pixels) {
                    drawnSquare = true;
                    break;
                }
            }
            for (const uchar v : values)
                counts[v + 2] = 0;
            const std::size_t at = std::size_t(x);
            here[at] = !drawnSquare;
            if (here[at] && x > 0 && here[at - 1] && above[at - 1] && above[at])
                return true;
        }
        std::swap(above, here);
    }
    return false;
}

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
                if (sureness < doubtful)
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

// dlib's detector of faces seen from the front, as a second opinion.
struct Faces::Hog {
    dlib::frontal_face_detector detector = [] {
        std::istringstream bytes(std::string(reinterpret_cast<const char *>(frontalFaceDetector),
                                             frontalFaceDetectorSize));
        dlib::frontal_face_detector read;
        dlib::deserialize(read, bytes);
        return read;
    }();

    bool anyIn(const QImage &grey)
    {
        if (grey.width() < hogWindow || grey.height() < hogWindow)
            return false;
        dlib::array2d<unsigned char> pixels(grey.height(), grey.width());
        for (int y = 0; y < grey.height(); ++y)
            std::copy_n(grey.constScanLine(y), grey.width(), &pixels[y][0]);
        return !detector(pixels).empty();
    }
};

Faces::Faces(const QString &model)
    : m_path(model)
{
    if (!QFileInfo(model).isFile())
        return;
    // The model and the HOG detector take a twentieth of a second to load:
    // beside the caller, which lays its pages out meanwhile.
    m_loaded = std::async(std::launch::async, [this] {
                   // OpenCV's own threads would only compete with the copies
                   // of the model.
                   cv::setNumThreads(1);
                   if (std::unique_ptr<Model> first = load()) {
                       m_hog = std::make_unique<Hog>();
                       m_models.push_back(std::move(first));
                   }
               }).share();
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
    if (m_loaded.valid())
        m_loaded.wait();
    return m_hog != nullptr; // made once the model has loaded, and only then
}

QString Faces::besideTheHelper()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
        + QStringLiteral("/blazeface/face_detection_back_256x256_barracuda.onnx");
}

QList<QRect> Faces::in(const QImage &grey)
{
    return facesIn(grey, false);
}

QList<QRect> Faces::facesIn(const QImage &grey, bool drawnToo)
{
    if (!ready() || grey.isNull())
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
    for (double scale = firstScale;; scale /= levelToLevel) {
        // The last level is the whole picture in one tile (compared before
        // scaling: side / longest × longest may come out above the side).
        const double fits = double(side) / longest;
        const bool last = scale <= fits;
        scale = std::max(scale, std::min(1.0, fits));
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
        if (last)
            break;
    }
    // Beyond the picture, mid-grey.
    const auto tileOf = [&](const Tile &at, QImage &tile) {
        const QImage &level = levels[at.level];
        tile.fill(128);
        const QRect part = QRect(at.at, QSize(side, side)) & level.rect();
        uchar darkest = 255, lightest = 0;
        for (int y = 0; y < part.height(); ++y) {
            const uchar *row = level.constScanLine(part.top() + y) + part.left();
            const auto [low, high] = std::minmax_element(row, row + part.width());
            darkest = std::min(darkest, *low);
            lightest = std::max(lightest, *high);
            std::copy_n(row, part.width(), tile.scanLine(y));
        }
        return lightest - darkest;
    };
    // Which tiles the model is asked about is judged first, on a core for
    // each tile, up to eight: a tile of one flat colour (a page's margin, a
    // bubble) holds no face, nor does a drawn one, where faces are looked for
    // anew.
    const int cores = std::clamp(QThread::idealThreadCount(), 1, 8);
    {
        std::vector<char> asked(std::size_t(tiles.size()));
        std::atomic<qsizetype> next = 0;
        const auto judge = [&] {
            QImage tile(side, side, QImage::Format_Grayscale8);
            for (qsizetype t = next++; t < tiles.size(); t = next++)
                asked[std::size_t(t)]
                    = tileOf(tiles[t], tile) > flat && (drawnToo || photographed(tile));
        };
        std::vector<std::future<void>> judging;
        for (qsizetype i = 1; i < std::min<qsizetype>(cores, tiles.size()); ++i)
            judging.push_back(std::async(std::launch::async, judge));
        judge();
        for (std::future<void> &part : judging)
            part.get();
        QList<Tile> worthIt;
        for (qsizetype t = 0; t < tiles.size(); ++t)
            if (asked[std::size_t(t)])
                worthIt.append(tiles[t]);
        tiles = worthIt;
    }
    std::atomic<qsizetype> next = 0;
    std::mutex finding;
    QList<Detection> found;
    const auto look = [&](Model &model) {
        QImage tile(side, side, QImage::Format_Grayscale8);
        for (qsizetype t = next++; t < tiles.size(); t = next++) {
            tileOf(tiles[t], tile);
            const double scale = scales[tiles[t].level];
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
    // A copy of the model for each eight tiles it is asked about, up to
    // eight and the cores: a screenshot takes one to three (each copy holds
    // 11 MB), a photo of 12 MP eight. Fewer leave a phone's chat waiting for
    // its faces once its text is read. The copies load on the threads that
    // use them.
    const std::size_t copies
        = std::clamp<std::size_t>(std::size_t(tiles.size()) / 8, 1, std::size_t(cores));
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
    // a larger one is the same face found again, or a part of it. A box the
    // model doubts is a face where the HOG detector finds one around it.
    std::sort(found.begin(), found.end(),
              [](const Detection &a, const Detection &b) { return a.score > b.score; });
    QList<QRectF> faces, noFaces;
    const auto among = [](QList<QRectF> &boxes, const QRectF &box) -> QRectF * {
        for (QRectF &other : boxes)
            if (overlapOf(other, box) > 0.5)
                return &other;
        return nullptr;
    };
    for (const Detection &d : found) {
        if (QRectF *same = among(faces, d.box)) {
            if (d.box.width() > same->width())
                *same = d.box | *same;
        } else if (!among(noFaces, d.box)) {
            (d.score >= sure || hogAround(grey, d.box) ? faces : noFaces).append(d.box);
        }
    }
    QList<QRect> boxes;
    for (const QRectF &face : faces)
        if (const QRect box = face.toAlignedRect() & grey.rect(); !box.isEmpty())
            boxes.append(box);
    return boxes;
}

bool Faces::hogAround(const QImage &grey, const QRectF &box)
{
    const double w = box.width(), h = box.height();
    const QRect around = box.adjusted(-w / 2, -h / 2, w / 2, h / 2).toAlignedRect() & grey.rect();
    const double enlarged = std::max(1.0, 1.25 * hogWindow / std::max(1.0, w));
    return m_hog->anyIn(grey.copy(around).scaled(around.size() * enlarged, Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
}

bool Faces::anyIn(const QImage &grey)
{
    if (!ready())
        return false;
    const QImage twice
        = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return !facesIn(grey, true).isEmpty() || !facesIn(twice, true).isEmpty() || m_hog->anyIn(grey)
        || m_hog->anyIn(twice);
}

} // namespace finder
