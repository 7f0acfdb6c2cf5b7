// The helper's engines, with its own definitions in place of some of
// Tesseract's (src/finder/interposed.cpp), read a line exactly as the
// tesseract command line does, which runs the library's own: in print and
// in monospace, small and large, black and grey on a bubble, sharp and
// softened. Each line is one a person reads; what the library reads of it
// holds its number or address, and the helper reads the same, letter for
// letter. The networks' arithmetic in the helper's own code gives the
// library's values, bit for bit, whatever the weights and the input.
#include "finder/finder.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>

#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Line {
    const char *name;
    QString text;
    QString family;
    int pixels;
    int ink, background; // grey levels
    bool softened;
    QString holds; // what any good reading of it holds, spaces left out
};

QImage drawn(const Line &line)
{
    QFont font(line.family);
    font.setPixelSize(line.pixels);
    const QSize size(QFontMetrics(font).horizontalAdvance(line.text) + line.pixels * 2,
                     line.pixels * 2);
    QImage picture(size, QImage::Format_Grayscale8);
    picture.fill(line.background);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(QColor(line.ink, line.ink, line.ink));
    painter.drawText(picture.rect(), Qt::AlignCenter, line.text);
    painter.end();
    if (line.softened)
        picture = picture.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QString bare(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Tesseract 5's IntSimdMatrix: its product of shaped weights by bytes.
struct Product {
    void (*dot)(int outputs, int inputsAndBias, const std::int8_t *weights, const float *scales,
                const std::int8_t *input, float *output);
    int shape[4];
};

template <typename T> T *symbol(void *handle, const char *name)
{
    return reinterpret_cast<T *>(::dlsym(handle, name));
}

} // namespace

class EnginesTest : public QObject {
    Q_OBJECT

private slots:
    void readsALineAsTheLibraryReadsIt()
    {
        const QList<Line> lines = {
            {"print", "Call 138-0000-5678 or mail zhang.san@example.com", "DejaVu Sans", 22, 20,
             250, false, "138-0000-5678"},
            {"small print", "Order 1Z999AA10123456784, card 6222 0212 3456 7890", "DejaVu Sans", 13,
             20, 250, false, "62220212"},
            {"large monospace", "ID 110105194912310021", "Liberation Mono", 44, 20, 250, false,
             "110105194912310021"},
            {"grey on a bubble", "Reply to li_na-2024@mail.example.cn by Friday", "Liberation Sans",
             18, 90, 205, false, "@mail.example.cn"},
            {"softened", "Tel (010) 8765 4321  Code 660217", "DejaVu Sans", 16, 20, 250, true,
             "660217"},
        };
        QTemporaryDir dir;
        QList<QImage> pictures;
        for (const Line &line : lines)
            pictures.append(drawn(line));
        finder::Readers readers(1);
        QVERIFY(readers.hasLanguageData());
        const QStringList read = readers.readLines(pictures);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString path = dir.filePath(QStringLiteral("line%1.png").arg(i));
            QVERIFY(pictures[i].save(path));
            // As the helper's engines are set: by LSTM, one line, nothing
            // learnt or tried again inverted.
            QProcess tesseract;
            tesseract.start(QStringLiteral("tesseract"),
                            {path, QStringLiteral("-"), QStringLiteral("--psm"),
                             QStringLiteral("7"), QStringLiteral("-l"), QStringLiteral("eng"),
                             QStringLiteral("-c"), QStringLiteral("tessedit_do_invert=0"),
                             QStringLiteral("-c"), QStringLiteral("tessedit_enable_doc_dict=0"),
                             QStringLiteral("-c"), QStringLiteral("classify_enable_learning=0")});
            QVERIFY2(tesseract.waitForFinished(60000),
                     "the tesseract command line (tesseract-ocr)");
            QCOMPARE(tesseract.exitCode(), 0);
            const QString library = QString::fromUtf8(tesseract.readAllStandardOutput());
            QVERIFY2(bare(library).contains(lines[i].holds), lines[i].name);
            QCOMPARE(bare(read[i]), bare(library));
        }
    }

    // The product the helper swaps in where the processor has AVX-512's
    // byte products, against the library's AVX2 one, over random weights
    // (the library's never reach -128, nor do a layer's inputs).
    void theProductIsTheLibrarys()
    {
        const Product *const *chosen
            = symbol<const Product *>(RTLD_DEFAULT, "_ZN9tesseract13IntSimdMatrix13intSimdMatrixE");
        const Product *const avx2 = symbol<const Product>(
            RTLD_DEFAULT, "_ZN9tesseract13IntSimdMatrix17intSimdMatrixAVX2E");
        QVERIFY(chosen && avx2);
        if (*chosen == avx2)
            QSKIP("no AVX-512 byte products here: the library's own product serves");
        std::mt19937 random(7);
        std::uniform_int_distribution<int> byte(-127, 127);
        std::uniform_real_distribution<float> scale(-0.01f, 0.01f);
        // Outputs and inputs: each size of group, a remainder of each, and
        // the models' widths.
        const QList<std::pair<int, int>> sizes
            = {{1, 1},    {7, 3},     {8, 4},    {16, 96},  {48, 97},
               {64, 144}, {111, 193}, {200, 65}, {523, 384}};
        for (const auto &[outputs, inputs] : sizes) {
            const int roundedInputs = (inputs + 3) / 4 * 4, roundedOutputs = (outputs + 7) / 8 * 8;
            std::vector<std::int8_t> weights(std::size_t(roundedInputs + 1) * roundedOutputs + 64);
            std::vector<std::int8_t> input(std::size_t(roundedInputs + 32) / 32 * 32);
            std::vector<float> scales(static_cast<std::size_t>(roundedOutputs));
            for (std::int8_t &w : weights)
                w = std::int8_t(byte(random));
            for (std::int8_t &u : input)
                u = std::int8_t(byte(random));
            for (float &s : scales)
                s = scale(random);
            std::vector<float> library(scales.size()), ours(scales.size());
            avx2->dot(outputs, inputs + 1, weights.data(), scales.data(), input.data(),
                      library.data());
            (*chosen)->dot(outputs, inputs + 1, weights.data(), scales.data(), input.data(),
                           ours.data());
            QVERIFY2(std::memcmp(library.data(), ours.data(), library.size() * sizeof(float)) == 0,
                     qPrintable(QStringLiteral("%1 × %2").arg(outputs).arg(inputs)));
        }
    }

    // A fully connected layer's tanh (Tesseract's table, interpolated),
    // against the library's, around every entry of the table and beyond it.
    void theTanhIsTheLibrarys()
    {
        constexpr const char *step = "_ZN9tesseract14FullyConnected15ForwardTimeStepEiPf";
        using Step = void(void *, int, float *);
        Step *const ours = symbol<Step>(RTLD_DEFAULT, step);
        Step *const library = symbol<Step>(RTLD_NEXT, step);
        QVERIFY(ours && library && ours != library);
        std::vector<float> values;
        for (int i = -4200; i <= 4200; ++i)
            for (const float within : {0.0f, 0.3f, 0.5f, 0.999f})
                values.push_back((float(i) + within) / 256.0f);
        // Beyond 2^24, the library's conversion to an entry wraps; no layer
        // makes such values, but they too come out the same.
        for (const float special :
             {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-45f, 1e6f, -1e6f, 3e7f, -5e9f, 1e20f, 1e38f,
              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
              std::numeric_limits<float>::quiet_NaN()})
            values.push_back(special);
        // The layer as Tesseract 5.3.0 lays it out: its type (tanh) and its
        // outputs are all the step reads of it.
        alignas(8) char layer[0x100] = {};
        const int tanhLayer = 19, count = int(values.size());
        std::memcpy(layer + 0x8, &tanhLayer, sizeof tanhLayer);
        std::memcpy(layer + 0x1c, &count, sizeof count);
        std::vector<float> expected = values, got = values;
        library(layer, 0, expected.data());
        ours(layer, 0, got.data());
        for (std::size_t i = 0; i < values.size(); ++i)
            QVERIFY2(std::memcmp(&expected[i], &got[i], sizeof(float)) == 0,
                     qPrintable(QStringLiteral("tanh(%1): %2, not %3")
                                    .arg(double(values[i]), 0, 'g', 9)
                                    .arg(double(got[i]), 0, 'g', 9)
                                    .arg(double(expected[i]), 0, 'g', 9)));
    }

    // Sauvola's threshold of each pixel and the binary picture from it,
    // against Leptonica's own, tile by tile: over text, a gradient and
    // noise; windows small and large, at the least size the library takes
    // and beyond; in one tile and many, down to tiles too small to keep;
    // with a factor that takes some thresholds below 0.
    void theThresholdIsTheLibrarys()
    {
        using Binarize = l_ok(PIX *, l_int32, l_float32, l_int32, l_int32, PIX **, PIX **);
        constexpr const char *name = "pixSauvolaBinarizeTiled";
        Binarize *const ours = symbol<Binarize>(RTLD_DEFAULT, name);
        Binarize *const library = symbol<Binarize>(RTLD_NEXT, name);
        QVERIFY(ours && library && ours != library);
        std::mt19937 random(11);
        struct Case {
            int width, height, half;
            float factor;
            int tilesAcross, tilesDown;
        };
        const QList<Case> cases = {
            {7, 7, 2, 0.34f, 1, 1},       {31, 9, 3, 0.34f, 2, 2},     {333, 61, 11, 0.34f, 1, 1},
            {1000, 290, 11, 0.34f, 4, 1}, {997, 301, 11, 0.34f, 4, 2}, {250, 250, 40, 0.5f, 3, 3},
            {120, 90, 7, 1.7f, 8, 6},     {600, 83, 11, 0.0f, 2, 1},   {259, 259, 127, 0.34f, 1, 1},
        };
        for (const Case &c : cases) {
            QImage grey(c.width, c.height, QImage::Format_Grayscale8);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    grey.scanLine(y)[x] = uchar(120 + (x * 100) / c.width - (y * 60) / c.height
                                                + int(random() % 25));
            QPainter painter(&grey);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(std::max(6, c.height / 4));
            painter.setFont(font);
            painter.setPen(QColor(30, 30, 30));
            painter.drawText(grey.rect(), Qt::AlignCenter, QStringLiteral("Tel 138 0000 5678"));
            painter.end();
            PIX *pix = pixCreate(c.width, c.height, 8);
            pixSetResolution(pix, 300, 300);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    pixSetPixel(pix, x, y, grey.constScanLine(y)[x]);
            PIX *expected[2] = {}, *got[2] = {};
            const QString which = QStringLiteral("%1 × %2, window %3, tiles %4 × %5")
                                      .arg(c.width)
                                      .arg(c.height)
                                      .arg(c.half)
                                      .arg(c.tilesAcross)
                                      .arg(c.tilesDown);
            QCOMPARE(library(pix, c.half, c.factor, c.tilesAcross, c.tilesDown, &expected[0],
                             &expected[1]),
                     0);
            QCOMPARE(ours(pix, c.half, c.factor, c.tilesAcross, c.tilesDown, &got[0], &got[1]), 0);
            for (int i = 0; i < 2; ++i) {
                l_int32 same = 0;
                pixEqual(expected[i], got[i], &same);
                QVERIFY2(same && pixGetXRes(expected[i]) == pixGetXRes(got[i]), qPrintable(which));
                pixDestroy(&expected[i]);
                pixDestroy(&got[i]);
            }
            pixDestroy(&pix);
        }
    }

    // Erosions and dilations by lines of pixels, as the layout's search for
    // ruled lines makes them, against Leptonica's own: lines along rows and
    // down columns, short and long, their origins at either end and between;
    // into a new picture and into one already there; pictures of a word and
    // of a few, and narrower than a word.
    void theLinesAreTheLibrarys()
    {
        using Morph = PIX *(PIX *, PIX *, SEL *);
        for (const char *name : {"pixErode", "pixDilate"}) {
            Morph *const ours = symbol<Morph>(RTLD_DEFAULT, name);
            Morph *const library = symbol<Morph>(RTLD_NEXT, name);
            QVERIFY(ours && library && ours != library);
            std::mt19937 random(5);
            for (const QSize size : {QSize(7, 5), QSize(32, 40), QSize(333, 61), QSize(1000, 97)}) {
                PIX *pix = pixCreate(size.width(), size.height(), 1);
                pixSetResolution(pix, 70, 70);
                // Runs along rows and down columns, as text and ruled lines
                // threshold, among single pixels.
                for (int k = 0; k < size.width() * size.height() / 20; ++k) {
                    const int x = int(random() % unsigned(size.width()));
                    const int y = int(random() % unsigned(size.height()));
                    const int run = int(random() % 30);
                    const bool down = random() % 2;
                    for (int r = 0; r < run; ++r)
                        pixSetPixel(pix, down ? x : std::min(x + r, size.width() - 1),
                                    down ? std::min(y + r, size.height() - 1) : y, 1);
                }
                for (const int length : {1, 2, 3, 6, 17, 40})
                    for (const int origin : {0, length / 2, length - 1})
                        for (const bool across : {true, false})
                            for (const bool into : {false, true}) {
                                SEL *sel = across ? selCreateBrick(1, length, 0, origin, SEL_HIT)
                                                  : selCreateBrick(length, 1, origin, 0, SEL_HIT);
                                PIX *expected = into ? pixCopy(nullptr, pix) : nullptr;
                                PIX *got = into ? pixCopy(nullptr, pix) : nullptr;
                                if (into) { // what is there before
                                    pixInvert(expected, expected);
                                    pixInvert(got, got);
                                }
                                expected = library(expected, pix, sel);
                                got = ours(got, pix, sel);
                                const std::size_t words
                                    = std::size_t(pixGetWpl(pix)) * size.height();
                                QVERIFY2(
                                    expected && got
                                        && std::memcmp(pixGetData(expected), pixGetData(got),
                                                       words * 4)
                                            == 0
                                        && pixGetXRes(expected) == pixGetXRes(got),
                                    qPrintable(QStringLiteral("%1 of %2 × %3 by %4, origin %5%6%7")
                                                   .arg(name)
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(length)
                                                   .arg(origin)
                                                   .arg(across ? " across" : " down")
                                                   .arg(into ? ", into a picture" : "")));
                                pixDestroy(&expected);
                                pixDestroy(&got);
                                selDestroy(&sel);
                            }
                pixDestroy(&pix);
            }
        }
    }
};

QTEST_MAIN(EnginesTest)
#include "test_engines.moc"
