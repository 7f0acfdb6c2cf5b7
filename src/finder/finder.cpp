#include "finder.h"

#include "page.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <QRegularExpression>
#include <QThread>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace finder {
namespace {

// One line as read: its text, and the box of every character in it in the
// upright picture (null for the spaces and column breaks put between words).
struct Line {
    QString text;
    QList<QRect> boxes;
    // The engine's confidence in the least sure of the line's words that
    // hold a letter, 0 to 100 (100 where none does).
    int confidence = 100;
};

// Whether most of `part` lies in `line`.
bool mostlyHolds(QRect line, QRect part)
{
    const QRect both = line & part;
    return qint64(both.width()) * both.height() * 2 > qint64(part.width()) * part.height();
}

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
        if (text.front().isLetter())
            line.confidence = std::min(line.confidence, int(it->Confidence(tesseract::RIL_WORD)));
        lastRight = box.right();
        wordEnded = it->IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL);
    } while (it->Next(tesseract::RIL_SYMBOL));
    return line;
}

// The item of that kind in the line's characters from `from` to `to`, its
// box in the picture as given; nothing where no character of it has a box.
std::optional<Found> itemIn(const Line &line, qsizetype from, qsizetype to, redaction::Kind kind,
                            const Page &page)
{
    QRect upright;
    QList<int> heights;
    for (qsizetype i = from; i < to; ++i) {
        const QRect box = line.boxes.value(i);
        if (box.isNull())
            continue;
        upright |= box;
        heights.append(box.height());
    }
    if (heights.isEmpty())
        return std::nullopt;
    std::sort(heights.begin(), heights.end());
    return Found{kind, line.text.mid(from, to - from).trimmed(), page.toGiven(upright),
                 heights[heights.size() / 2]};
}

// What must be hidden in the line, its boxes in the picture as given.
QList<Found> matchesIn(const Line &line, const Page &page)
{
    QList<Found> found;
    for (const patterns::Match &match : patterns::find(line.text))
        if (const auto item
            = itemIn(line, match.start, match.start + match.length, match.kind, page))
            found.append(*item);
    return found;
}

// An item that a bubble or a column wraps from the end of one line to the
// start of the next, as two parts: what the two readings, read on from one
// into the other, hold across the break, and neither holds alone. Each
// reading counts only where it reaches that end or start of its line.
QList<std::pair<Found, Found>> wrappedItems(const Line &upper, QRect upperLine, const Line &lower,
                                            QRect lowerLine, const Page &page)
{
    const qsizetype tailFrom = upper.text.lastIndexOf(u'\t') + 1;
    const qsizetype headTo
        = lower.text.contains(u'\t') ? lower.text.indexOf(u'\t') : lower.text.size();
    const auto reaches = [](const Line &line, qsizetype from, qsizetype to, auto near) {
        for (qsizetype i = from; i < to; ++i)
            if (!line.boxes.value(i).isNull() && near(line.boxes[i]))
                return true;
        return false;
    };
    if (headTo == 0 || tailFrom >= upper.text.size()
        || !reaches(
            upper, tailFrom, upper.text.size(),
            [&](QRect box) { return box.right() >= upperLine.right() - upperLine.height(); })
        || !reaches(lower, 0, headTo,
                    [&](QRect box) { return box.left() <= lowerLine.left() + lowerLine.height(); }))
        return {};
    Line joined;
    joined.text = upper.text.mid(tailFrom) + lower.text.left(headTo);
    joined.boxes = upper.boxes.mid(tailFrom) + lower.boxes.mid(0, headTo);
    const qsizetype split = upper.text.size() - tailFrom;
    // An e-mail address whole at the end of the upper line goes on into
    // no word below it ("…@example.org" over "Your code is …"), nor does
    // one that ends there in a common ending, however the rest was read.
    const QList<patterns::Match> inUpper = patterns::find(joined.text.left(split));
    const auto wholeAtTheEnd = [&](const patterns::Match &m) {
        const qsizetype end = m.start + m.length;
        return m.kind == redaction::Kind::Email
            && joined.text.mid(end, split - end).trimmed().isEmpty();
    };
    const bool addressEnds = patterns::endsInACommonEnding(joined.text.left(split))
        || std::any_of(inUpper.begin(), inUpper.end(), wholeAtTheEnd);
    QList<std::pair<Found, Found>> found;
    for (const patterns::Match &match : patterns::find(joined.text)) {
        if (match.start >= split || match.start + match.length <= split
            || (addressEnds && match.kind == redaction::Kind::Email))
            continue;
        // A colon on the next line begins a field of its own (电话：…), however
        // its label was read; and an address there that begins with a word
        // and a space (wang fang@…, as softened type reads a name's dot)
        // goes on from no word above it (…com over it).
        static const QRegularExpression label(QStringLiteral("[:：;；]"));
        static const QRegularExpression wordThenName(
            QStringLiteral("^[^ ]*[A-Za-z0-9] [A-Za-z0-9][^ ]*[@€]"));
        const QString below = joined.text.mid(split, match.start + match.length - split);
        if (below.contains(label)
            || (match.kind == redaction::Kind::Email && below.contains(wordThenName)))
            continue;
        const auto first = itemIn(joined, match.start, split, match.kind, page);
        auto rest = itemIn(joined, split, match.start + match.length, match.kind, page);
        if (!first || !rest)
            continue;
        rest->continues = true;
        found.append({*first, *rest});
    }
    return found;
}

// Where reading a line in Chinese may find what the English reading has
// not, in the upright picture: the whole of a labelled line the English
// reading is unsure of; a few characters before each run of four digits or
// more that no item takes (a verification code, whose keyword is Chinese,
// or Chinese that the English reading made digits of: 文三路90号5幢301室 as
// 89055083018); and the whole line where digits have letters stuck to them
// (Chinese read as Latin letters may make a number seem part of a longer
// run). Empty where there is nothing more to find.
QRect whereChineseMayFindMore(const Line &english, QRect line)
{
    // English read unsure of itself is Chinese read as Latin letters, more
    // often than not: the whole line again in Chinese where it begins with a
    // label (收件人：刘洋, 微信号：…, a speaker's 王芳：, read as a short word
    // and a colon) or a mention, or where it is short, as a chat's lines are
    // (对，收件人写陈静). Longer sentences are left to the English reading:
    // reading them all in Chinese took a quarter more time.
    constexpr int unsure = 50;
    constexpr int shortLine = 12; // characters as wide as the line is high
    static const QRegularExpression labelled(QStringLiteral("^\\S{0,8}\\s?[:;：；]|@"));
    if (english.confidence < unsure
        && (english.text.contains(labelled) || line.width() <= shortLine * line.height()))
        return line;
    const QList<patterns::Match> found = patterns::find(english.text);
    const auto taken = [&](const QRegularExpressionMatch &run) {
        return std::any_of(found.begin(), found.end(), [&](const patterns::Match &m) {
            return m.start <= run.capturedStart() && run.capturedEnd() <= m.start + m.length;
        });
    };
    static const QRegularExpression stuck(QStringLiteral("[A-Za-z]\\d{3,}|\\d{3,}[A-Za-z]"));
    for (auto it = stuck.globalMatch(english.text); it.hasNext();)
        if (!taken(it.next()))
            return line;
    static const QRegularExpression code(QStringLiteral("(?<!\\d)\\d{4,}(?!\\d)"));
    QRect around;
    // Before a number, a name's label as often as not (收货人：王小明 +86 …,
    // 寄件人：钱七 0086 …), which the English reading makes letters of: what
    // comes before the line's first item, two characters or more.
    if (!found.isEmpty()) {
        QRect before;
        for (qsizetype c = 0; c < found.front().start; ++c)
            before |= english.boxes.value(c);
        if (before.width() >= 2 * line.height())
            around |= before.adjusted(0, 0, line.height(), 0);
    }
    for (auto it = code.globalMatch(english.text); it.hasNext();) {
        const QRegularExpressionMatch run = it.next();
        if (taken(run))
            continue;
        QRect digits;
        for (qsizetype c = run.capturedStart(); c < run.capturedEnd(); ++c)
            digits |= english.boxes.value(c);
        around |= digits.adjusted(-5 * line.height(), 0, line.height(), 0);
    }
    if (around.isNull())
        return {};
    return QRect(around.left(), line.top(), around.width(), line.height()) & line;
}

// The parts of lines one pool of engines hands on to another as it reads
// the lines.
class Handoff {
public:
    struct Part {
        qsizetype line;
        QRect box;
    };
    explicit Handoff(qsizetype lines)
        : m_remaining(lines)
    { }
    void done(qsizetype line, QRect handedOn)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!handedOn.isEmpty())
                m_parts.append({line, handedOn});
            --m_remaining;
        }
        m_more.notify_all();
    }
    // The next part handed on, or nothing once every line is read.
    std::optional<Part> next()
    {
        std::unique_lock lock(m_mutex);
        m_more.wait(lock, [this] { return !m_parts.isEmpty() || m_remaining == 0; });
        if (m_parts.isEmpty())
            return std::nullopt;
        return m_parts.takeFirst();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_more;
    QList<Part> m_parts;
    qsizetype m_remaining;
};

} // namespace

struct Readers::Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;

    // An engine for a language reads; one for none only lays pages out, and
    // loads at once.
    explicit Engine(const char *languages)
    {
        ready = languages ? api.Init(nullptr, languages, tesseract::OEM_LSTM_ONLY) == 0
                          : (api.InitForAnalysePage(), true);
        // What an engine reads must not depend on what it read before: the
        // same picture gives the same covers, whichever engine reads which
        // line. With no learning and no document dictionary nothing of one
        // line stays for the next (clearing the adaptive classifier, which
        // reading by LSTM never uses, would cost a Chinese engine 25 ms a
        // line). Lines come dark on light already, so none is read twice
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
        // lighter page into one dark blob, its text lost. Half of the
        // layout's time: the sparse text is found in the picture the layout
        // thresholded, which Tesseract only copies.
        api.SetVariable("thresholding_method", "2");
        show(band);
        QList<QRect> lines = linesIn(tesseract::PSM_AUTO);
        Pix *thresholded = api.GetThresholdedImage();
        if (!thresholded)
            return lines;
        api.SetImage(thresholded);
        pixDestroy(&thresholded);
        const qsizetype fromLayout = lines.size();
        for (const QRect &sparse : linesIn(tesseract::PSM_SPARSE_TEXT))
            if (std::none_of(lines.begin(), lines.begin() + fromLayout,
                             [&](const QRect &line) { return mostlyHolds(line, sparse); }))
                lines.append(sparse);
        return lines;
    }

    // The lines of the picture shown, in that mode.
    QList<QRect> linesIn(tesseract::PageSegMode mode)
    {
        QList<QRect> lines;
        api.SetPageSegMode(mode);
        std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
        if (!it)
            return lines;
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            // A line without a pixel (the layout makes some of a photo's
            // edge) has nothing to read.
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)
                && right > left && bottom > top)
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

namespace {

// Engines of each language, as many as the cores leave room for, up to four.
int enginesByCores()
{
    return std::clamp(QThread::idealThreadCount() / 3, 1, 4);
}

} // namespace

int Readers::enginesFor(qint64 pixels)
{
    // Two and one more for each megapixel beyond the first, as far as the
    // cores go: a screenshot of a megapixel has too few lines to keep more
    // busy, and four of each on a full-HD one took a fifth more memory for
    // a twentieth less time.
    return int(std::min<qint64>(1 + pixels / 1'000'000, enginesByCores()));
}

Readers::Readers(int engines)
{
    // Leptonica tells standard error of what Tesseract's layout asks of it
    // and it cannot do (a blob's box beyond the band's edge), which the
    // layout goes on without: noise amid brimlow-batch's progress.
    setMsgSeverity(L_SEVERITY_NONE);
    // Loading an engine for a language takes 15 (English) to 60 ms
    // (Chinese) of one thread: all at once, while the page is made upright.
    // English engines read every line; Chinese ones (15 MB each, with the
    // small templates above; English ones take 12) read the parts of lines
    // that the English ones hand on, which come last: a Chinese part takes
    // two to five times an English line, and with fewer Chinese engines than
    // English ones they read on, one part after another, long after the
    // English reading is done.
    const int english = engines > 0 ? engines : enginesByCores();
    const int chinese = english;
    // The engines that lay pages out first: they load in milliseconds, and
    // are wanted as soon as the page is upright.
    load(m_layout, layoutEngines, nullptr);
    load(m_english, english, "eng");
    load(m_chinese, chinese, "chi_sim");
}

// Each engine loads on a thread of its own; a thread that cannot start
// throws, where a pool of threads would leave its task undone.
void Readers::load(Pool &pool, int count, const char *languages)
{
    pool.engines.resize(std::size_t(count));
    for (std::unique_ptr<Engine> &engine : pool.engines)
        pool.loading.push_back(std::async(std::launch::async, [&engine, languages] {
                                   engine = std::make_unique<Engine>(languages);
                               }).share());
}

Readers::~Readers() = default; // each pool waits for its engines to load

bool Readers::hasLanguageData()
{
    for (Pool *pool : {&m_chinese, &m_english}) {
        pool->loading.front().wait();
        if (!pool->engines.front()->ready)
            return false;
    }
    return true;
}

template <typename Task>
std::vector<std::future<void>> Readers::share(Pool &pool, qsizetype tasks, Task task)
{
    auto next = std::make_shared<std::atomic<qsizetype>>(0);
    std::vector<std::future<void>> working;
    for (std::size_t e = 0; e < pool.engines.size(); ++e)
        working.push_back(std::async(std::launch::async, [&pool, next, tasks, task, e] {
            pool.loading[e].wait();
            for (qsizetype i = (*next)++; i < tasks; i = (*next)++)
                task(*pool.engines[e], i);
        }));
    return working;
}

void Readers::wait(std::vector<std::future<void>> working)
{
    for (std::future<void> &engine : working)
        engine.get();
}

QList<Found> Readers::findText(const QImage &grey)
{
    const Page page(grey);

    // The lines, found band by band by engines that only lay pages out and
    // go once they have; a line belongs to the band that holds its centre.
    const QList<Page::Band> bands = page.bands();
    QList<QList<QRect>> inBands(bands.size());
    {
        // Gone once the page is laid out, with the pictures they hold; the
        // next page gets engines of its own. (A pool's engines stay where
        // they are as it moves: its loading refers to them.)
        Pool layout = std::exchange(m_layout, {});
        if (layout.engines.empty())
            load(layout, layoutEngines, nullptr);
        wait(share(layout, bands.size(), [&](Engine &engine, qsizetype i) {
            const QList<QRect> found = engine.layOut(page.forLayout(bands[i]));
            for (QRect line : found) {
                line.translate(bands[i].read.topLeft());
                const int centre = line.center().y();
                if (centre >= bands[i].ownedTop && centre < bands[i].ownedBottom)
                    inBands[i].append(line);
            }
        }));
    }
    QList<QRect> lines;
    for (const QList<QRect> &band : inBands)
        lines += band;
    // Where a line of the layout holds two rows of text (a softened
    // picture's rows run together) or reaches into another row (a bubble's
    // last line into the one above), its rows are read as lines of their
    // own as well, unless a line of one row read already mostly holds one.
    QList<QList<QRect>> rows;
    QList<QRect> oneRow;
    for (const QRect &line : std::as_const(lines)) {
        rows.append(page.rowsOf(line));
        if (rows.back() == QList<QRect>{line})
            oneRow.append(line);
    }
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (const QRect &row : std::as_const(rows[i]))
            if (row != lines[i]
                && std::none_of(oneRow.begin(), oneRow.end(),
                                [&](const QRect &line) { return mostlyHolds(line, row); })) {
                lines.append(row);
                oneRow.append(row);
            }
    lines += rowsCutIntoPieces(lines);

    // Each line read in English, which is quick; the parts of lines where
    // that may have missed something again in Chinese, as they come.
    QList<Line> english(lines.size()), chinese(lines.size());
    Handoff toChinese(lines.size());
    std::vector<std::future<void>> reading
        = share(m_english, lines.size(), [&](Engine &engine, qsizetype i) {
              english[i] = engine.read(page.line(lines[i]), lines[i].height());
              toChinese.done(i, whereChineseMayFindMore(english[i], lines[i]));
          });
    wait(share(m_chinese, qsizetype(m_chinese.engines.size()), [&](Engine &engine, qsizetype) {
        while (const std::optional<Handoff::Part> part = toChinese.next())
            chinese[part->line] = engine.read(page.line(part->box), part->box.height());
    }));
    wait(std::move(reading));

    // What either reading of a line finds. Where both find the same item,
    // it is covered as far as either reading reaches.
    // Items of two kinds are the same where one mostly lies on the other (a
    // number read as a mobile and as a landline), not where they touch (a
    // name and the number after it).
    const auto mergeInto = [](QList<Found> &items, const Found &item) {
        const auto same = std::find_if(items.begin(), items.end(), [&](const Found &f) {
            const QRect both = f.box & item.box;
            const qint64 smaller = std::min(qint64(f.box.width()) * f.box.height(),
                                            qint64(item.box.width()) * item.box.height());
            return f.box.intersects(item.box)
                && (f.kind == item.kind || qint64(both.width()) * both.height() * 2 > smaller);
        });
        if (same == items.end())
            return false;
        same->box |= item.box;
        if (item.text.size() > same->text.size())
            same->text = item.text;
        return true;
    };
    QList<QList<Found>> inLines(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        inLines[i] = matchesIn(english[i], page);
        for (const Found &item : matchesIn(chinese[i], page))
            if (!mergeInto(inLines[i], item))
                inLines[i].append(item);
    }

    // An item wrapped onto the next line takes the place of what either
    // line holds of it alone: the items of its kind there.
    for (const auto &[i, j] : wrapsOf(lines)) {
        QList<Found> uppers, lowers;
        for (const Line *upper : {&english[i], &chinese[i]})
            for (const Line *lower : {&english[j], &chinese[j]})
                for (const auto &[first, rest] :
                     wrappedItems(*upper, lines[i], *lower, lines[j], page))
                    if (!mergeInto(uppers, first)) {
                        uppers.append(first);
                        lowers.append(rest);
                    } else if (!mergeInto(lowers, rest)) {
                        lowers.append(rest);
                    }
        const auto takenBy = [](const QList<Found> &parts) {
            return [&parts](const Found &item) {
                return std::any_of(parts.begin(), parts.end(), [&](const Found &part) {
                    return part.kind == item.kind && part.box.intersects(item.box);
                });
            };
        };
        inLines[i].removeIf(takenBy(uppers));
        inLines[j].removeIf(takenBy(lowers));
        inLines[i] += uppers;
        inLines[j] += lowers;
    }
    // Lines found twice over (a row, and the two rows together) find their
    // items twice: each item once, as far as any finding of it reaches.
    QList<Found> found;
    for (const QList<Found> &inLine : inLines)
        for (const Found &item : inLine)
            if (!mergeInto(found, item))
                found.append(item);
    return found;
}

QStringList Readers::readLines(const QList<QImage> &pictures)
{
    QStringList said(pictures.size());
    wait(share(m_english, pictures.size(), [&](Engine &engine, qsizetype i) {
        const QImage grey = pictures[i].convertToFormat(QImage::Format_Grayscale8);
        said[i] = engine.read({grey, {}}, grey.height()).text;
    }));
    return said;
}

} // namespace finder
