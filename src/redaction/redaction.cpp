#include "redaction.h"

#include <QMap>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace redaction {
namespace {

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
void markReadAgain(finder::Readers &readers, const QImage &covered, const QList<Covered *> &items,
                   const std::atomic_bool *cancelled)
{
    const auto bare
        = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("[\\s-]"))); };
    QList<QImage> parts;
    for (const Covered *item : items)
        parts.append(covered.copy(item->found.box.adjusted(-5, -5, 5, 5) & covered.rect()));
    const QStringList said = readers.readLines(parts, cancelled);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (bare(said[i]).contains(bare(items[i]->found.text)))
            items[i]->stillReadable = true;
}

QString kindName(const finder::Found &found)
{
    return found.item == finder::Item::Code ? QStringLiteral("二维码或条形码")
                                            : patterns::nameOf(found.kind);
}

} // namespace

Plan plan(const QImage &picture, const std::atomic_bool *cancelled)
{
    // The codes are looked for while the engines load their language data.
    // Both read the picture in grey, made once here.
    finder::Readers readers;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QFuture<QList<finder::Found>> codes = QtConcurrent::run(finder::codesIn, grey);
    Plan plan;
    if (!readers.hasLanguageData()) {
        plan.languageDataMissing = true;
        return plan;
    }
    // The engines that read the covered items again load while the picture
    // is read (not sooner: loading many at once slows each), and need only
    // English: all that is read again is digits and addresses.
    finder::Readers checkers(finder::Readers::Languages::English);
    QList<finder::Found> inPicture = readers.findText(grey, cancelled);
    inPicture += codes.result();
    if (cancelled->load())
        return {{}, {}, false, true};
    if (inPicture.isEmpty())
        return plan;
    QImage covered = picture.convertToFormat(QImage::Format_RGB32);
    for (const finder::Found &found : inPicture) {
        plan.presses.append(blockOver(found.box));
        mosaic::paintMosaic(covered, plan.presses.last().first, plan.presses.last().second);
    }
    // Text taller than three cells is readable as it is; smaller text is
    // read again.
    QList<Covered *> doubtful;
    for (const finder::Found &found : inPicture)
        plan.items.append(
            {found, found.item == finder::Item::Text && found.characterHeight > readableHeight});
    for (Covered &item : plan.items)
        if (item.found.item == finder::Item::Text && !item.stillReadable)
            doubtful.append(&item);
    markReadAgain(checkers, covered, doubtful, cancelled);
    if (cancelled->load())
        return {{}, {}, false, true};
    return plan;
}

QString summary(const Plan &plan)
{
    if (plan.languageDataMissing)
        return QStringLiteral("缺少文字识别所需的语言数据（tesseract-ocr-chi-sim 和 "
                              "tesseract-ocr-eng），无法自动打码，图片没有改动。");
    if (plan.items.isEmpty())
        return QStringLiteral("自动打码没有找到需要遮盖的内容，图片没有改动。");
    QMap<QString, int> counts;
    QStringList order;
    QStringList readable;
    for (const Covered &item : plan.items) {
        const QString name = kindName(item.found);
        if (!counts.contains(name))
            order.append(name);
        ++counts[name];
        if (item.stillReadable)
            readable.append(QStringLiteral("  %1 %2").arg(name, item.found.text));
    }
    QStringList parts;
    for (const QString &name : order)
        parts.append(QStringLiteral("%1 %2 处").arg(name).arg(counts[name]));
    QString text = QStringLiteral("自动打码已遮盖：%1。").arg(parts.join(QStringLiteral("、")));
    if (!readable.isEmpty())
        text += QStringLiteral("\n\n下面这些字太大，5 像素的马赛克遮不住，打码后仍能看清：\n%1\n\n"
                               "请先把图片缩小再打码，或者把这部分裁掉。")
                    .arg(readable.join('\n'));
    return text;
}

} // namespace redaction
