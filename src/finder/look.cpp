#include "look.h"

#include "codes.h"
#include "finder.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>

namespace {

using redaction::Found;
using redaction::Kind;

// How often a cover that can still be read is made coarser, its cells twice
// as large each time; by then they are larger than anything found.
constexpr int coarserAtMost = 6;

// One sample for each character's height leaves nothing of its shape to
// read; one for each quarter of a code leaves no finder pattern or bar
// whole. Never smaller than the brush's cells.
int cellFor(const Found &found)
{
    const int cell = found.kind == Kind::Code
        ? (std::min(found.box.width(), found.box.height()) + 3) / 4
        : found.box.height();
    return std::max(mosaic::cellSize, cell);
}

// Cells of that size over the box, with one cell to spare around it, within
// the picture.
mosaic::Block blockOver(QRect box, int cell, QSize picture)
{
    const QRect area = box.adjusted(-cell, -cell, cell, cell) & QRect(QPoint(), picture);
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
QList<qsizetype> stillFound(finder::Readers &checkers, const QImage &picture,
                            const QList<Found> &items, const QList<mosaic::Block> &covers,
                            const QList<qsizetype> &doubtful)
{
    QList<QImage> lines;
    QList<qsizetype> texts, found;
    for (const qsizetype i : doubtful) {
        const QImage part = picture.copy(mosaic::blockArea(picture.size(), covers[i]));
        if (items[i].kind == Kind::Code) {
            if (finder::anyCodeReadIn(part))
                found.append(i);
        } else {
            lines.append(part);
            texts.append(i);
        }
    }
    const QStringList said = checkers.readLines(lines);
    for (qsizetype k = 0; k < texts.size(); ++k)
        if (bare(said[k]).contains(bare(items[texts[k]].text)))
            found.append(texts[k]);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

redaction::Plan lookAt(const QImage &grey)
{
    // The codes are looked for while the engines load their language data.
    finder::Readers readers;
    QFuture<QList<Found>> codes = QtConcurrent::run(finder::codesIn, grey);
    redaction::Plan plan;
    if (!readers.hasLanguageData()) {
        plan.languageDataMissing = true;
        return plan;
    }
    // The engines that read the covers again load while the picture is read
    // (not sooner: loading many at once slows each), and need only English:
    // all that is read again is digits and addresses.
    finder::Readers checkers(finder::Readers::Languages::English);
    plan.items = readers.findText(grey) + codes.result();
    if (plan.items.isEmpty())
        return plan;
    for (const Found &item : plan.items)
        plan.covers.append(blockOver(item.box, cellFor(item), grey.size()));

    // What can still be read or scanned once covered is covered again, with
    // cells twice as large, until nothing is.
    QList<qsizetype> doubtful(plan.items.size());
    std::iota(doubtful.begin(), doubtful.end(), 0);
    for (int round = 0; round < coarserAtMost && !doubtful.isEmpty(); ++round) {
        doubtful
            = stillFound(checkers, covered(grey, plan.covers), plan.items, plan.covers, doubtful);
        for (const qsizetype i : doubtful)
            plan.covers[i] = blockOver(plan.items[i].box, plan.covers[i].cell * 2, grey.size());
    }
    return plan;
}
