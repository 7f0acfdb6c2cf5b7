#include "finder.h"

#include "page.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace finder {
namespace {

// One line as read: its text, and the box of every character in it in the
// upright picture (null for the spaces and column breaks put between words).
struct Line {
    QString text;
    QList<QRect> boxes;
};

bool isHan(QChar c)
{
    return c.script() == QChar::Script_Han || (c.unicode() >= 0x3000 && c.unicode() <= 0x303F)
        || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF);
}

// What the engine read of a line, its boxes in the upright picture. Words of
// Chinese are single characters to Tesseract: only a space between two
// words of other scripts is one in the text. A gap wider than one and a
// half lines is no space but a break between columns (a table's), which no
// number crosses.
Line lineRead(tesseract::TessBaseAPI &api, const QTransform &toUpright, int lineHeight)
{
    Line line;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_SYMBOL))
        return line;
    bool wordEnded = false;
    int lastRight = 0;
    do {
        const std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        const QString text = QString::fromUtf8(symbol.get());
        if (text.isEmpty())
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
        const QRect box
            = toUpright.mapRect(QRectF(QPointF(left, top), QPointF(right, bottom))).toAlignedRect();
        if (!line.text.isEmpty()) {
            if (box.left() - lastRight > lineHeight * 3 / 2) {
                line.text += '\t';
                line.boxes.append(QRect());
            } else if (wordEnded && !isHan(line.text.back()) && !isHan(text.front())) {
                line.text += ' ';
                line.boxes.append(QRect());
            }
        }
        for (qsizetype i = 0; i < text.size(); ++i)
            line.boxes.append(box);
        line.text += text;
        lastRight = box.right();
        wordEnded = it->IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL);
    } while (it->Next(tesseract::RIL_SYMBOL));
    return line;
}

// What must be hidden in the line, its boxes in the picture as given.
QList<Found> matchesIn(const Line &line, const Page &page)
{
    QList<Found> found;
    for (const patterns::Match &match : patterns::find(line.text)) {
        Found item;
        item.kind = match.kind;
        item.text = line.text.mid(match.start, match.length).trimmed();
        QRect upright;
        QList<int> heights;
        for (qsizetype i = match.start; i < match.start + match.length; ++i) {
            const QRect box = line.boxes.value(i);
            if (box.isNull())
                continue;
            upright |= box;
            heights.append(box.height());
        }
        if (heights.isEmpty())
            continue;
        std::sort(heights.begin(), heights.end());
        item.characterHeight = heights[heights.size() / 2];
        item.box = page.toGiven(upright);
        found.append(item);
    }
    return found;
}

// Whether a second reading in English alone may find more: a line that
// holds an at-sign or a long number, or is mostly Latin letters and digits.
// English reads addresses and digits in small and monospace fonts better.
bool worthReadingInEnglish(const QString &text)
{
    qsizetype latin = 0, other = 0, digits = 0;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        (c.unicode() < 128 ? latin : other) += 1;
        digits += c.isDigit();
    }
    return text.contains(u'@') || digits >= 6 || latin >= 2 * other;
}

} // namespace

struct Readers::Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;

    explicit Engine(const char *languages)
    {
        ready = api.Init(nullptr, languages, tesseract::OEM_LSTM_ONLY) == 0;
        // What an engine reads must not depend on what it read before: the
        // same picture gives the same covers, whichever engine reads which
        // line. Lines come dark on light already, so none is read twice
        // inverted. Nor is its chatter of use to anyone.
        api.SetVariable("tessedit_enable_doc_dict", "0");
        api.SetVariable("classify_enable_learning", "0");
        api.SetVariable("tessedit_do_invert", "0");
        api.SetVariable("debug_file", "/dev/null");
    }

    void show(const QImage &grey)
    {
        // Tesseract's own threads (OpenMP) would only compete with the other
        // engines: each engine reads on the one thread it is given.
        omp_set_max_active_levels(0);
        api.ClearAdaptiveClassifier();
        api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    }

    // The boxes of the lines of text in a band, as the page's layout and as
    // sparse text find them: the layout keeps a line whole across the gaps
    // of a table, the sparse text finds small lines beside large ones that
    // the layout drops. Lines that a line of the layout mostly holds
    // already are left out.
    QList<QRect> layOut(const QImage &band)
    {
        if (!ready)
            return {};
        // Sauvola's local threshold: a global one turns a grey bubble on a
        // lighter page into one dark blob, its text lost.
        api.SetVariable("thresholding_method", "2");
        QList<QRect> lines = linesIn(band, tesseract::PSM_AUTO);
        const qsizetype fromLayout = lines.size();
        for (const QRect &sparse : linesIn(band, tesseract::PSM_SPARSE_TEXT)) {
            const auto holds = [&](const QRect &line) {
                const QRect both = line & sparse;
                return qint64(both.width()) * both.height() * 2
                    > qint64(sparse.width()) * sparse.height();
            };
            if (std::none_of(lines.begin(), lines.begin() + fromLayout, holds))
                lines.append(sparse);
        }
        return lines;
    }

    QList<QRect> linesIn(const QImage &band, tesseract::PageSegMode mode)
    {
        QList<QRect> lines;
        api.SetPageSegMode(mode);
        show(band);
        std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
        if (!it)
            return lines;
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                lines.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        } while (it->Next(tesseract::RIL_TEXTLINE));
        return lines;
    }

    Line read(const Page::Line &line, int lineHeight)
    {
        if (!ready)
            return {};
        api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        // A line is thresholded as a whole (Otsu): it holds one background.
        api.SetVariable("thresholding_method", "0");
        const QImage grey = line.picture.convertToFormat(QImage::Format_Grayscale8);
        show(grey);
        if (api.Recognize(nullptr) != 0)
            return {};
        return lineRead(api, line.toUpright, lineHeight);
    }
};

Readers::Readers()
{
    // Loading takes a fifth of a second, mostly of one thread: all at once.
    // Each Chinese engine holds some 45 MB, each English one 15 MB.
    const int cores = QThread::idealThreadCount();
    m_threads.setMaxThreadCount(std::clamp(cores, 1, 3) + std::clamp(cores / 2, 1, 2));
    load(m_chinese, std::clamp(cores, 1, 3), "chi_sim");
    load(m_english, std::clamp(cores / 2, 1, 2), "eng");
}

void Readers::load(Pool &pool, int count, const char *languages)
{
    pool.engines.resize(std::size_t(count));
    for (std::unique_ptr<Engine> &engine : pool.engines)
        pool.loading.append(QtConcurrent::run(
            &m_threads, [&engine, languages] { engine = std::make_unique<Engine>(languages); }));
}

Readers::~Readers()
{
    for (Pool *pool : {&m_chinese, &m_english})
        for (QFuture<void> &loading : pool->loading)
            loading.waitForFinished();
}

bool Readers::hasLanguageData()
{
    for (Pool *pool : {&m_chinese, &m_english}) {
        pool->loading.front().waitForFinished();
        if (!pool->engines.front()->ready)
            return false;
    }
    return true;
}

template <typename Task> void Readers::share(Pool &pool, qsizetype tasks, Task task)
{
    std::atomic<qsizetype> next = 0;
    QList<QFuture<void>> working;
    for (std::size_t e = 0; e < pool.engines.size(); ++e)
        working.append(QtConcurrent::run(&m_threads, [&, e] {
            pool.loading[qsizetype(e)].waitForFinished();
            for (qsizetype i = next++; i < tasks; i = next++)
                task(*pool.engines[e], i);
        }));
    for (QFuture<void> &engine : working)
        engine.waitForFinished();
}

QList<Found> Readers::findText(const QImage &grey)
{
    const Page page(grey);

    // The lines, found band by band; a line belongs to the band that holds
    // its centre.
    const QList<Page::Band> bands = page.bands();
    QList<QList<QRect>> inBands(bands.size());
    share(m_chinese, bands.size(), [&](Engine &engine, qsizetype i) {
        const QList<QRect> found = engine.layOut(page.forLayout().copy(bands[i].read));

        for (QRect line : found) {
            line.translate(bands[i].read.topLeft());
            const int centre = line.center().y();
            if (centre >= bands[i].ownedTop && centre < bands[i].ownedBottom)
                inBands[i].append(line);
        }
    });
    QList<QRect> lines;
    for (const QList<QRect> &band : inBands)
        lines += band;

    // Each line read in Chinese; those that look Latin again in English.
    QList<Line> read(lines.size());
    share(m_chinese, lines.size(), [&](Engine &engine, qsizetype i) {
        read[i] = engine.read(page.line(lines[i]), lines[i].height());
    });
    QList<qsizetype> latin;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (worthReadingInEnglish(read[i].text))
            latin.append(i);
    QList<Line> readAgain(latin.size());
    share(m_english, latin.size(), [&](Engine &engine, qsizetype k) {
        readAgain[k] = engine.read(page.line(lines[latin[k]]), lines[latin[k]].height());
    });

    // What either reading of a line finds. Where both find the same item,
    // it is covered as far as either reading reaches.
    QList<QList<Found>> inLines(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        inLines[i] = matchesIn(read[i], page);
    for (qsizetype k = 0; k < latin.size(); ++k) {
        QList<Found> &inLine = inLines[latin[k]];
        for (const Found &item : matchesIn(readAgain[k], page)) {
            const auto same = std::find_if(inLine.begin(), inLine.end(), [&](const Found &f) {
                return f.box.intersects(item.box);
            });
            if (same == inLine.end()) {
                inLine.append(item);
                continue;
            }
            same->box |= item.box;
            if (item.text.size() > same->text.size())
                same->text = item.text;
        }
    }
    QList<Found> found;
    for (const QList<Found> &inLine : inLines)
        found += inLine;
    return found;
}

QStringList Readers::readLines(const QList<QImage> &pictures)
{
    QStringList said(pictures.size());
    share(m_english, pictures.size(), [&](Engine &engine, qsizetype i) {
        const QImage grey = pictures[i].convertToFormat(QImage::Format_Grayscale8);
        said[i] = engine.read({grey, {}}, grey.height()).text;
    });
    return said;
}

} // namespace finder
