#include "finder.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <omp.h>

#include <algorithm>
#include <memory>

namespace finder {
namespace {

// One recognised line: its text, and the box of every character in it
// (null for the spaces put between words).
struct Line {
    QString text;
    QList<QRect> boxes;
};

bool cancelRequested(void *cancelled, int)
{
    return static_cast<const std::atomic_bool *>(cancelled)->load();
}

bool isHan(QChar c)
{
    return c.script() == QChar::Script_Han || (c.unicode() >= 0x3000 && c.unicode() <= 0x303F)
        || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF);
}

QList<Line> linesOf(tesseract::TessBaseAPI &api)
{
    QList<Line> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_SYMBOL))
        return lines;
    bool wordEnded = false;
    do {
        if (lines.isEmpty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            lines.append(Line{});
            wordEnded = false;
        }
        const std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        const QString text = QString::fromUtf8(symbol.get());
        if (text.isEmpty())
            continue;
        Line &line = lines.last();
        // Words of Chinese are single characters to Tesseract: only a space
        // between two words of other scripts is one in the text.
        if (wordEnded && !line.text.isEmpty() && !isHan(line.text.back()) && !isHan(text.front())) {
            line.text += ' ';
            line.boxes.append(QRect());
        }
        int left = 0, top = 0, right = 0, bottom = 0;
        it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
        for (qsizetype i = 0; i < text.size(); ++i)
            line.boxes.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        line.text += text;
        wordEnded = it->IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL);
    } while (it->Next(tesseract::RIL_SYMBOL));
    return lines;
}

QList<Found> matchesIn(const QList<Line> &lines)
{
    QList<Found> found;
    for (const Line &line : lines) {
        for (const patterns::Match &match : patterns::find(line.text)) {
            Found item;
            item.kind = match.kind;
            item.text = line.text.mid(match.start, match.length).trimmed();
            QList<int> heights;
            for (qsizetype i = match.start; i < match.start + match.length; ++i) {
                const QRect box = line.boxes.value(i);
                if (box.isNull())
                    continue;
                item.box |= box;
                heights.append(box.height());
            }
            if (heights.isEmpty())
                continue;
            std::sort(heights.begin(), heights.end());
            item.characterHeight = heights[heights.size() / 2];
            found.append(item);
        }
    }
    return found;
}

// Where to cut a picture into bands that engines read at once. Each cut
// falls where the rows' ink reaches its share, amid the nearest rows without
// ink (text and marks; the edges of bubbles are too faint to count). Where
// no such row is near, the bands overlap there, and an item belongs to the
// band that holds its centre.
struct Band {
    QRect read; // what the engine reads
    int ownedTop; // the rows whose items the band reports
    int ownedBottom;
};

QList<Band> bandsOf(const QImage &grey, int count)
{
    constexpr int inkStep = 48;
    constexpr int search = 80; // rows on each side of the ideal cut
    constexpr int overlap = 60; // on each side of a cut through ink: lines up to 120 pixels
    constexpr int context = 8; // of the next band, read on each side
    constexpr int shortest = 100;
    QList<int> ink(grey.height(), 0);
    QList<qint64> inkAbove(grey.height() + 1, 0); // in all the rows above each
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 1; x < grey.width(); ++x)
            ink[y] += std::abs(row[x] - row[x - 1]) > inkStep;
        inkAbove[y + 1] = inkAbove[y] + ink[y];
    }
    struct Cut {
        int at;
        bool throughInk;
    };
    QList<Cut> cuts = {{0, false}};
    count = std::clamp(grey.height() / shortest, 1, count);
    for (int k = 1; k < count; ++k) {
        const qint64 share = inkAbove.back() * k / count;
        const int ideal
            = int(std::lower_bound(inkAbove.begin(), inkAbove.end(), share) - inkAbove.begin());
        const auto fits
            = [&](int y) { return y >= cuts.back().at + shortest / 2 && y < grey.height(); };
        Cut cut{ideal, true};
        for (int d = 0; d <= search && cut.throughInk; ++d)
            for (const int y : {ideal - d, ideal + d})
                if (cut.throughInk && fits(y) && ink[y] == 0)
                    cut = {y, false};
        // Text read right at a band's edge is misread: cut in the middle of
        // the rows without ink.
        if (!cut.throughInk) {
            int top = cut.at, bottom = cut.at;
            while (top > 0 && ink[top - 1] == 0)
                --top;
            while (bottom + 1 < grey.height() && ink[bottom + 1] == 0)
                ++bottom;
            cut.at = (top + bottom + 1) / 2;
        }
        if (fits(cut.at))
            cuts.append(cut);
    }
    cuts.append({grey.height(), false});
    QList<Band> bands;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const Cut top = cuts[i], bottom = cuts[i + 1];
        const QRect owned(0, top.at, grey.width(), bottom.at - top.at);
        bands.append({owned.adjusted(0, -(top.throughInk ? overlap : context), 0,
                                     bottom.throughInk ? overlap : context)
                          & grey.rect(),
                      top.at, bottom.at});
    }
    return bands;
}

} // namespace

// How the text in a picture is laid out: anyhow, as on a page, or in one
// line (read much faster).
enum class Layout { Page, Line };

struct Readers::Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;

    explicit Engine(Languages languages)
    {
        ready = api.Init(nullptr, languages == Languages::English ? "eng" : "chi_sim+eng",
                         tesseract::OEM_LSTM_ONLY)
            == 0;
        // What an engine reads must not depend on what it read before: the
        // same picture gives the same covers, whichever engine reads which
        // band. Nor is its chatter of use to anyone.
        api.SetVariable("tessedit_enable_doc_dict", "0");
        api.SetVariable("classify_enable_learning", "0");
        api.SetVariable("debug_file", "/dev/null");
    }

    // Text in colour bubbles hides from Tesseract's layout analysis: it
    // reads the picture in grey.
    QList<Line> read(const QImage &picture, Layout layout, const std::atomic_bool *cancelled)
    {
        if (!ready)
            return {};
        api.SetPageSegMode(layout == Layout::Line ? tesseract::PSM_SINGLE_LINE
                                                  : tesseract::PSM_AUTO);
        // Tesseract's own threads (OpenMP) would only compete with the other
        // engines: each engine reads on the one thread it is given.
        omp_set_max_active_levels(0);
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = cancelRequested;
        monitor.cancel_this = const_cast<std::atomic_bool *>(cancelled);
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        api.ClearAdaptiveClassifier();
        api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        if (api.Recognize(&monitor) != 0)
            return {};
        return linesOf(api);
    }
};

Readers::Readers(Languages languages)
{
    const int count = std::clamp(QThread::idealThreadCount(), 1, 4);
    m_engines.resize(std::size_t(count));
    m_threads.setMaxThreadCount(count);
    // Loading takes a quarter of a second, mostly of one thread: all at once.
    for (std::unique_ptr<Engine> &engine : m_engines)
        m_loading.append(QtConcurrent::run(
            &m_threads, [&engine, languages] { engine = std::make_unique<Engine>(languages); }));
}

Readers::~Readers()
{
    for (QFuture<void> &loading : m_loading)
        loading.waitForFinished();
    // Freeing the engines takes a tenth of what loading them did, and
    // nothing waits for it.
    auto engines = std::make_shared<std::vector<std::unique_ptr<Engine>>>(std::move(m_engines));
    QThreadPool::globalInstance()->start([engines = std::move(engines)] { engines->clear(); });
}

int Readers::count() const
{
    return int(m_engines.size());
}

bool Readers::hasLanguageData()
{
    m_loading.front().waitForFinished();
    return m_engines.front()->ready;
}

// Each engine, once loaded, takes the next picture until none is left, and
// hands what it read to `use` on its own thread.
template <typename Engines, typename Use>
void readEach(Engines &engines, QList<QFuture<void>> &loading, QThreadPool &threads,
              const QList<QImage> &pictures, Layout layout, const std::atomic_bool *cancelled,
              Use use)
{
    static const std::atomic_bool never = false;
    if (!cancelled)
        cancelled = &never;
    std::atomic<qsizetype> next = 0;
    QList<QFuture<void>> reading;
    for (std::size_t e = 0; e < engines.size(); ++e)
        reading.append(QtConcurrent::run(&threads, [&, e] {
            loading[qsizetype(e)].waitForFinished();
            for (qsizetype i = next++; i < pictures.size() && !cancelled->load(); i = next++)
                use(i, engines[e]->read(pictures[i], layout, cancelled));
        }));
    for (QFuture<void> &engine : reading)
        engine.waitForFinished();
}

QStringList Readers::readLines(const QList<QImage> &pictures, const std::atomic_bool *cancelled)
{
    QStringList said(pictures.size());
    readEach(m_engines, m_loading, m_threads, pictures, Layout::Line, cancelled,
             [&](qsizetype i, const QList<Line> &lines) {
                 for (const Line &line : lines)
                     said[i] += line.text;
             });
    return said;
}

QList<Found> Readers::findText(const QImage &picture, const std::atomic_bool *cancelled)
{
    // Eight bands, fewer for a short picture, whatever the machine: how the
    // picture is cut must not change what is read. Bands of the same ink
    // still take different times to read, so there are more bands than the
    // four engines at most.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QList<Band> bands = bandsOf(grey, std::clamp(grey.height() / 135, 1, 8));
    QList<QImage> pictures;
    for (const Band &band : bands)
        pictures.append(grey.copy(band.read));
    QList<QList<Found>> inBands(bands.size());
    readEach(m_engines, m_loading, m_threads, pictures, Layout::Page, cancelled,
             [&](qsizetype i, const QList<Line> &lines) { inBands[i] = matchesIn(lines); });
    QList<Found> found;
    for (qsizetype i = 0; i < bands.size(); ++i)
        for (Found item : inBands[i]) {
            item.box.translate(bands[i].read.topLeft());
            const int centre = item.box.center().y();
            if (centre >= bands[i].ownedTop && centre < bands[i].ownedBottom)
                found.append(item);
        }
    return found;
}

} // namespace finder
