#include "look.h"

#include "codes.h"
#include "finder.h"

#include <QRegularExpression>

#include <algorithm>
#include <future>
#include <numeric>

namespace {

using redaction::Found;

// How often a cover that can still be read is made coarser, its cells twice
// as large each time; by then they are larger than anything found.
constexpr int coarserAtMost = 6;

// The cover of an item, its cells `coarser` times as large as need be.
// One sample for each character's height leaves nothing of a text's shape
// to read: a line goes under one row of cells a little taller than it, one
// cell to spare at each end, and the lines above and below stay as they
// are. One sample for each quarter of a code leaves no finder pattern or bar
// whole: a code goes under cells a quarter of its shorter side, one to spare
// all round. No cell is smaller than the brush's.
mosaic::Block coverOf(const Found &found, int coarser, QSize picture)
{
    const QRect box = found.box;
    int cell = 0;
    QRect area;
    if (redaction::rowOf(found.kind).family == redaction::Family::Code) {
        cell = std::max(mosaic::cellSize, (std::min(box.width(), box.height()) + 3) / 4) * coarser;
        area = box.adjusted(-cell, -cell, cell, cell);
    } else {
        const int margin = std::max(3, box.height() / 5);
        cell = std::max(mosaic::cellSize, box.height() + 2 * margin) * coarser;
        area = QRect(box.left() - cell, box.center().y() - cell / 2, box.width() + 2 * cell, cell);
    }
    area &= QRect(QPoint(), picture);
    const auto cells = [cell](int pixels) { return std::int64_t((pixels + cell - 1) / cell); };
    return {area.topLeft(), {cells(area.width()), cells(area.height())}, cell};
}

QImage covered(const QImage &grey, const QList<mosaic::Block> &covers)
{
    QImage copy = grey.copy();
    for (const mosaic::Block &block : covers)
        mosaic::paintMosaic(copy, block);
    return copy;
}

QString bare(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("[\\s-]")));
}

// Which covers leave their item readable: its text read again there, as one
// line, or a code scanned again at one, two or three times its size.
QList<qsizetype> stillFound(finder::Readers &readers, const QImage &picture,
                            const QList<Found> &items, const QList<mosaic::Block> &covers,
                            const QList<qsizetype> &doubtful)
{
    QList<QImage> lines;
    QList<qsizetype> texts, found;
    for (const qsizetype i : doubtful) {
        const QImage part = picture.copy(mosaic::blockArea(picture.size(), covers[i]));
        if (redaction::rowOf(items[i].kind).family == redaction::Family::Code) {
            if (finder::anyCodeReadIn(part))
                found.append(i);
        } else {
            lines.append(part);
            texts.append(i);
        }
    }
    const QStringList said = readers.readLines(lines);
    // An item read as nothing but spaces cannot be looked for again: its
    // first cover stands.
    for (qsizetype k = 0; k < texts.size(); ++k)
        if (const QString item = bare(items[texts[k]].text);
            !item.isEmpty() && bare(said[k]).contains(item))
            found.append(texts[k]);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

redaction::Plan lookAt(finder::Readers &readers, const QImage &grey)
{
    // The codes are looked for, and the pages laid out, while the engines
    // load their language data.
    std::future<QList<Found>> codes
        = std::async(std::launch::async, [&grey] { return finder::codesIn(grey); });
    const QList<Found> text = readers.findText(grey);
    redaction::Plan plan;
    if (!readers.hasLanguageData()) {
        plan.languageDataMissing = true;
        return plan;
    }
    plan.items = text + codes.get();
    if (plan.items.isEmpty())
        return plan;
    QList<int> coarser(plan.items.size(), 1);
    for (const Found &item : plan.items)
        plan.covers.append(coverOf(item, 1, grey.size()));

    // What can still be read or scanned once covered is covered again, with
    // cells twice as large, until nothing is.
    QList<qsizetype> doubtful(plan.items.size());
    std::iota(doubtful.begin(), doubtful.end(), 0);
    for (int round = 0; round < coarserAtMost && !doubtful.isEmpty(); ++round) {
        doubtful
            = stillFound(readers, covered(grey, plan.covers), plan.items, plan.covers, doubtful);
        for (const qsizetype i : doubtful)
            plan.covers[i] = coverOf(plan.items[i], coarser[i] *= 2, grey.size());
    }
    // Two items may come under the same cover: it is painted once.
    QList<mosaic::Block> covers;
    for (const mosaic::Block &block : std::as_const(plan.covers))
        if (std::none_of(covers.begin(), covers.end(), [&](const mosaic::Block &b) {
                return b.at == block.at && b.counts.across == block.counts.across
                    && b.counts.down == block.counts.down && b.cell == block.cell;
            }))
            covers.append(block);
    plan.covers = covers;
    return plan;
}
