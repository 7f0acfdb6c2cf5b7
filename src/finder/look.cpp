#include "look.h"

#include "finder.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using redaction::Covered;
using redaction::Found;
using redaction::Kind;

// Text taller than three cells keeps its shape under 5-pixel cells: a person
// reads a 46-pixel phone number through them that no recogniser can.
constexpr int readableHeight = 3 * mosaic::cellSize;

std::pair<QPoint, mosaic::Counts> blockOver(QRect box)
{
    const int spare = mosaic::cellSize;
    const auto cells = [](int pixels) {
        return std::int64_t((pixels + mosaic::cellSize - 1) / mosaic::cellSize);
    };
    return {box.topLeft() - QPoint(spare, spare),
            {cells(box.width() + 2 * spare), cells(box.height() + 2 * spare)}};
}

// Reads each covered item again, as one line: one whose text is still read
// there was not hidden.
void markReadAgain(finder::Readers &readers, const QImage &covered, const QList<Covered *> &items)
{
    const auto bare
        = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("[\\s-]"))); };
    QList<QImage> parts;
    for (const Covered *item : items)
        parts.append(covered.copy(item->found.box.adjusted(-5, -5, 5, 5) & covered.rect()));
    const QStringList said = readers.readLines(parts);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (bare(said[i]).contains(bare(items[i]->found.text)))
            items[i]->stillReadable = true;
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
    // The engines that read the covered items again load while the picture
    // is read (not sooner: loading many at once slows each), and need only
    // English: all that is read again is digits and addresses.
    finder::Readers checkers(finder::Readers::Languages::English);
    QList<Found> inPicture = readers.findText(grey);
    inPicture += codes.result();
    if (inPicture.isEmpty())
        return plan;
    QImage covered = grey.copy();
    for (const Found &found : inPicture) {
        plan.presses.append(blockOver(found.box));
        mosaic::paintMosaic(covered, plan.presses.last().first, plan.presses.last().second);
    }
    // Text taller than three cells is readable as it is; smaller text is
    // read again.
    QList<Covered *> doubtful;
    for (const Found &found : inPicture)
        plan.items.append(
            {found, found.kind != Kind::Code && found.characterHeight > readableHeight});
    for (Covered &item : plan.items)
        if (item.found.kind != Kind::Code && !item.stillReadable)
            doubtful.append(&item);
    markReadAgain(checkers, covered, doubtful);
    return plan;
}
