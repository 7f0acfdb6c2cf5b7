/*
 * Turns a picture into the list of boxes to hide. Tesseract's symbols are gathered into lines that
 * keep a box for each character, the patterns run over each line's text, and a match's positions
 * lead back to the boxes it covers. zbar then scans the picture for codes, and find() puts those
 * after the text. Without language data neither pass runs.
 */
#include "finder.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <zbar.h>

#include <algorithm>
#include <memory>

namespace finder {
namespace {

// One recognised line: its text, and the box of every character in it
// (null for the spaces put between words).
struct Line {
    // Kept in step with boxes: boxes[i] belongs to text[i], counted in UTF-16 units. Whatever adds
    // to one must add as much to the other, or matches get the wrong boxes.
    QString text;
    QList<QRect> boxes;
};

bool cancelRequested(void *cancelled, int)
{
    return static_cast<const std::atomic_bool *>(cancelled)->load();
}

// Chinese punctuation and full-width forms count as Han too, so that no space is put beside a mark
// such as U+3002.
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
        // The test for an empty list makes sure that lines.last() below has a line to return.
        if (lines.isEmpty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            lines.append(Line{});
            wordEnded = false;
        }
        const std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        const QString text = QString::fromUtf8(symbol.get());
        // In a do-while, continue goes to the condition, so the iterator still moves on.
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
        // A symbol of several UTF-16 units gives each of them the same box. Tesseract's right and
        // bottom lie one past the symbol while QRect's corners are inclusive: left 10 and right 18
        // make a box 8 wide.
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
            // Only spaces matched, which have no box: there is nothing to cover.
            if (heights.isEmpty())
                continue;
            std::sort(heights.begin(), heights.end());
            // The upper middle where the count is even: of 10, 12, 30 and 31 it takes 30.
            item.characterHeight = heights[heights.size() / 2];
            found.append(item);
        }
    }
    return found;
}

QList<Found> codesIn(const QImage &grey)
{
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image image(unsigned(grey.width()), unsigned(grey.height()), "Y800", nullptr, 0);
    // zbar wants the lines packed: copy them without padding.
    QByteArray packed;
    packed.reserve(qsizetype(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        packed.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    // zbar reads these bytes in place, so packed must live until the scan is over.
    image.set_data(packed.constData(), unsigned(packed.size()));
    scanner.scan(image);
    QList<Found> found;
    for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol) {
        QRect box;
        // Each outline point widens the box by its own pixel: (10, 20) and (50, 60) give a box of
        // 41 by 41.
        for (int i = 0; i < symbol->get_location_size(); ++i)
            box |= QRect(symbol->get_location_x(unsigned(i)), symbol->get_location_y(unsigned(i)),
                         1, 1);
        found.append({Item::Code, {}, QString::fromStdString(symbol->get_data()), box, 0});
    }
    return found;
}

} // namespace

struct Reader::Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;

    // Text in colour bubbles hides from Tesseract's layout analysis: it
    // reads the picture in grey.
    QList<Line> read(const QImage &picture, tesseract::ETEXT_DESC *monitor)
    {
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        if (api.Recognize(monitor) != 0)
            return {};
        return linesOf(api);
    }
};

Reader::Reader()
    : m_engine(std::make_unique<Engine>())
{
    // Init returns 0 on success. After a failure ready stays false, and findText returns before it
    // touches the engine.
    m_engine->ready = m_engine->api.Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY) == 0;
    m_engine->api.SetPageSegMode(tesseract::PSM_AUTO);
}

// Defined here because unique_ptr can only delete an Engine whose type is complete.
Reader::~Reader() = default;

bool Reader::hasLanguageData() const
{
    return m_engine->ready;
}

QList<Found> Reader::findText(const QImage &picture, const std::atomic_bool *cancelled)
{
    if (!m_engine->ready)
        return {};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelRequested;
    // Takes the place of a null flag, since cancelRequested dereferences what it gets. It only
    // reads, so casting const away is harmless.
    static const std::atomic_bool never = false;
    monitor.cancel_this = const_cast<std::atomic_bool *>(cancelled ? cancelled : &never);
    return matchesIn(m_engine->read(picture, &monitor));
}

Result find(Reader &reader, const QImage &picture, const std::atomic_bool *cancelled)
{
    if (!reader.hasLanguageData())
        return {{}, true, false};
    Result result;
    result.found = reader.findText(picture, cancelled);
    // Unlike in findText, cancelled must not be null here. Text found before the cancel is
    // dropped, and the codes are not scanned.
    if (cancelled->load())
        return {{}, false, true};
    result.found += codesIn(picture.convertToFormat(QImage::Format_Grayscale8));
    return result;
}

} // namespace finder
