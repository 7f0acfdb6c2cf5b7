#include "plan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cmath>

namespace redaction {
namespace {

constexpr Kind lastKind = Kind::Code;

QJsonArray toArray(QRect rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// A whole number the JSON holds there, or nothing.
std::optional<qint64> number(const QJsonValue &value)
{
    const double n = value.toDouble(-1);
    if (!value.isDouble() || n != std::floor(n) || std::abs(n) > 1e15)
        return std::nullopt;
    return qint64(n);
}

std::optional<QRect> rectWithin(const QJsonValue &value, QSize picture)
{
    const QJsonArray array = value.toArray();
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
    if (n[2] <= 0 || n[3] <= 0 || !QRect(QPoint(), picture).contains(rect))
        return std::nullopt;
    return rect;
}

} // namespace

QByteArray toJson(const Plan &plan)
{
    QJsonArray presses;
    for (const auto &[at, counts] : plan.presses)
        presses.append(QJsonArray{at.x(), at.y(), qint64(counts.across), qint64(counts.down)});
    QJsonArray items;
    for (const Covered &item : plan.items)
        items.append(QJsonObject{{"kind", int(item.found.kind)},
                                 {"text", item.found.text},
                                 {"box", toArray(item.found.box)},
                                 {"characterHeight", item.found.characterHeight},
                                 {"stillReadable", item.stillReadable}});
    return QJsonDocument(QJsonObject{{"presses", presses},
                                     {"items", items},
                                     {"languageDataMissing", plan.languageDataMissing}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Plan> fromJson(const QByteArray &json, QSize picture)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (!object["presses"].isArray() || !object["items"].isArray()
        || !object["languageDataMissing"].isBool())
        return std::nullopt;
    Plan plan;
    plan.languageDataMissing = object["languageDataMissing"].toBool();
    const QRect within(QPoint(), picture);
    for (const QJsonValue &value : object["presses"].toArray()) {
        const QJsonArray press = value.toArray();
        if (press.size() != 4)
            return std::nullopt;
        const auto x = number(press[0]), y = number(press[1]);
        const auto across = number(press[2]), down = number(press[3]);
        // A block starts at most one cell off the picture, and covers some of it.
        if (!x || !y || !across || !down || *across <= 0 || *down <= 0
            || !within.adjusted(-mosaic::cellSize, -mosaic::cellSize, 0, 0)
                    .contains(QPoint(int(*x), int(*y))))
            return std::nullopt;
        plan.presses.append({QPoint(int(*x), int(*y)), {*across, *down}});
    }
    for (const QJsonValue &value : object["items"].toArray()) {
        const QJsonObject item = value.toObject();
        const auto kind = number(item["kind"]);
        const auto box = rectWithin(item["box"], picture);
        const auto height = number(item["characterHeight"]);
        if (!kind || *kind < 0 || *kind > qint64(lastKind) || !box || !height || *height < 0
            || !item["text"].isString() || !item["stillReadable"].isBool())
            return std::nullopt;
        plan.items.append({{Kind(*kind), item["text"].toString(), *box, int(*height)},
                           item["stillReadable"].toBool()});
    }
    return plan;
}

QString nameOf(Kind kind)
{
    switch (kind) {
    case Kind::MobileNumber:
        return QStringLiteral("手机号");
    case Kind::Landline:
        return QStringLiteral("固定电话");
    case Kind::IdNumber:
        return QStringLiteral("身份证号");
    case Kind::BankCard:
        return QStringLiteral("银行卡号");
    case Kind::Email:
        return QStringLiteral("电子邮箱");
    case Kind::VerificationCode:
        return QStringLiteral("验证码");
    case Kind::Code:
        return QStringLiteral("二维码或条形码");
    }
    return {};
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
        const QString name = nameOf(item.found.kind);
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
