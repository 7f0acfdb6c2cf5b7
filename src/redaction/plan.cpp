/*
 * Carries a plan across the process boundary as JSON and words its outcome for the user. toJson
 * and fromJson must agree on key names and on the order of numbers inside arrays, since covers and
 * boxes travel as bare arrays. Reading is strict: one bad cover or item refuses the whole plan,
 * and a plan that parses must still pass affordable() before it is returned. summary() then works
 * from the items alone, not the covers.
 */
#include "plan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cmath>
#include <set>
#include <tuple>

namespace redaction {
namespace {

QJsonArray toArray(QRect rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// A whole number the JSON holds there, or nothing.
std::optional<qint64> number(const QJsonValue &value)
{
    // The default of -1 only keeps n defined; isDouble() is what refuses other types. Negative
    // numbers pass, 2.5 does not, and up to 1e15 a double still holds every whole number exactly.
    const double n = value.toDouble(-1);
    if (!value.isDouble() || n != std::floor(n) || std::abs(n) > 1e15)
        return std::nullopt;
    return qint64(n);
}

std::optional<QRect> rectWithin(const QJsonValue &value, QSize picture)
{
    const QJsonArray array = value.toArray();
    // A value that is no array arrives here as an empty one, and is refused too.
    if (array.size() != 4)
        return std::nullopt;
    qint64 n[4];
    for (int i = 0; i < 4; ++i) {
        const auto held = number(array[i]);
        if (!held)
            return std::nullopt;
        n[i] = *held;
    }
    const QRect rect{int(n[0]), int(n[1]), int(n[2]), int(n[3])};
    // A box may touch the picture's edges: in a picture of 100 by 50, [90, 40, 10, 10] passes and
    // [91, 40, 10, 10] does not.
    if (n[2] <= 0 || n[3] <= 0 || !QRect(QPoint(), picture).contains(rect))
        return std::nullopt;
    return rect;
}

// What painting a plan costs the window is bounded before it is painted: a
// cover for each item at most, no cover twice, and no more cells together
// than a few pictures' worth. The helper makes one cover an item; a plan
// beyond that is garbage, however well formed.
bool affordable(const Plan &plan, QSize picture)
{
    if (plan.covers.size() > plan.items.size())
        return false;
    constexpr qint64 picturesAtMost = 4;
    qint64 area = 0;
    std::set<std::tuple<int, int, std::int64_t, std::int64_t, int>> seen;
    for (const mosaic::Block &block : plan.covers) {
        // Two covers are the same only if all five numbers agree; the same place with another cell
        // size counts as a different cover.
        if (!seen.emplace(block.at.x(), block.at.y(), block.counts.across, block.counts.down,
                          block.cell)
                 .second)
            return false;
        const QRect covered = mosaic::blockArea(picture, block);
        area += qint64(covered.width()) * covered.height();
    }
    // Covers that overlap are each counted in full. For a picture of 1000 by 500 the sum may reach
    // 2,000,000 pixels. The constant is 64 bits wide, which keeps the product from overflowing an
    // int.
    return area <= picturesAtMost * picture.width() * picture.height();
}

} // namespace

QByteArray toJson(const Plan &plan)
{
    QJsonArray covers;
    // The order is x, y, across, down, cell; fromJson reads them by position.
    for (const mosaic::Block &block : plan.covers)
        covers.append(QJsonArray{block.at.x(), block.at.y(), qint64(block.counts.across),
                                 qint64(block.counts.down), block.cell});
    QJsonArray items;
    for (const Found &item : plan.items)
        items.append(QJsonObject{{"kind", rowOf(item.kind).wireName},
                                 {"text", item.text},
                                 {"box", toArray(item.box)},
                                 {"characterHeight", item.characterHeight},
                                 {"continues", item.continues}});
    return QJsonDocument(QJsonObject{{"covers", covers},
                                     {"items", items},
                                     {"languageDataMissing", plan.languageDataMissing},
                                     {"facesLookedFor", plan.facesLookedFor}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Plan> fromJson(const QByteArray &json, QSize picture)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (!object["covers"].isArray() || !object["items"].isArray()
        || !object["languageDataMissing"].isBool())
        return std::nullopt;
    Plan plan;
    plan.languageDataMissing = object["languageDataMissing"].toBool();
    // Unlike the three keys above, this one may be absent, and then counts as true.
    plan.facesLookedFor = object["facesLookedFor"].toBool(true);
    const QRect within(QPoint(), picture);
    // The largest cell allowed: in a picture of 800 by 600 a cell of 800 passes and one of 801
    // does not.
    const qint64 longestSide = std::max(picture.width(), picture.height());
    for (const QJsonValue &value : object["covers"].toArray()) {
        const QJsonArray cover = value.toArray();
        if (cover.size() != 5)
            return std::nullopt;
        const auto x = number(cover[0]), y = number(cover[1]);
        const auto across = number(cover[2]), down = number(cover[3]);
        const auto cell = number(cover[4]);
        // A block starts on the picture, with cells no smaller than the
        // brush's and no larger than the picture.
        if (!x || !y || !across || !down || !cell || *across <= 0 || *down <= 0
            || *cell < mosaic::cellSize || *cell > longestSide
            || !within.contains(QPoint(int(*x), int(*y))))
            return std::nullopt;
        plan.covers.append({QPoint(int(*x), int(*y)), {*across, *down}, int(*cell)});
    }
    for (const QJsonValue &value : object["items"].toArray()) {
        const QJsonObject item = value.toObject();
        const auto kind = kindNamed(item["kind"].toString());
        const auto box = rectWithin(item["box"], picture);
        const auto height = number(item["characterHeight"]);
        if (!kind || !box || !height || *height < 0 || !item["text"].isString()
            || !(item["continues"].isUndefined() || item["continues"].isBool()))
            return std::nullopt;
        // An absent "continues" reads as false, so the item is counted on its own.
        plan.items.append(
            {*kind, item["text"].toString(), *box, int(*height), item["continues"].toBool()});
    }
    // Comes last because it compares the covers with the items, and so needs both lists complete.
    return affordable(plan, picture) ? std::optional(plan) : std::nullopt;
}

QString summary(const Plan &plan)
{
    // Said every time: the user checks the rest.
    const QString notLookedFor
        = QStringLiteral("\n\n") + redaction::notLookedFor(plan.facesLookedFor);
    // Tested before the empty list, since a plan made without language data may have no items
    // either and would be reported as a picture with nothing to hide.
    if (plan.languageDataMissing)
        return QStringLiteral("缺少文字识别所需的语言数据（tesseract-ocr-chi-sim 和 "
                              "tesseract-ocr-eng），无法自动打码，图片没有改动。");
    if (plan.items.isEmpty())
        return QStringLiteral("自动打码没有找到需要遮盖的内容，图片没有改动。") + notLookedFor;
    QMap<Kind, int> counts;
    // QMap sorts by key, so this list keeps the order in which kinds first appear: an email, a
    // mobile number and another email are told as 2 emails, then 1 mobile number.
    QList<Kind> order;
    for (const Found &item : plan.items) {
        // An address wrapped onto a second line is two items but one find, so only its first part
        // counts.
        if (item.continues)
            continue;
        if (!counts.contains(item.kind))
            order.append(item.kind);
        ++counts[item.kind];
    }
    QStringList parts;
    for (const Kind kind : order)
        parts.append(QStringLiteral("%1 %2 处").arg(rowOf(kind).name).arg(counts[kind]));
    return QStringLiteral("自动打码已遮盖：%1。").arg(parts.join(QStringLiteral("、")))
        + notLookedFor;
}

} // namespace redaction
