/*
 * Keeps the one table that ties each kind of item to its wire name, its displayed name and its
 * family. Writing a plan goes from kind to row, reading one goes from wire name to kind, and both
 * search the table, so the order of its rows does not matter to them.
 */
#include "kinds.h"

#include <algorithm>

namespace redaction {

const QList<KindRow> &kinds()
{
    // clang-format off
    static const QList<KindRow> all{
        {Kind::MobileNumber,     "mobile",     "手机号",         Family::Text},
        {Kind::Landline,         "landline",   "固定电话",       Family::Text},
        {Kind::ForeignNumber,    "foreign",    "境外电话",       Family::Text},
        {Kind::IdNumber,         "id",         "身份证号",       Family::Text},
        {Kind::BankCard,         "card",       "银行卡号",       Family::Text},
        {Kind::CardSecurity,     "cardcheck",  "卡片安全码或有效期", Family::Text},
        {Kind::Email,            "email",      "电子邮箱",       Family::Text},
        {Kind::VerificationCode, "verification", "验证码",       Family::Text},
        {Kind::Name,             "name",       "姓名",           Family::Text},
        {Kind::Address,          "address",    "地址",           Family::Text},
        {Kind::TrackingNumber,   "tracking",   "快递单号",       Family::Text},
        {Kind::AccountId,        "account",    "微信号或QQ号",   Family::Text},
        {Kind::Passport,         "passport",   "护照号",         Family::Text},
        {Kind::Code,             "code",       "二维码或条形码", Family::Code},
        {Kind::Face,             "face",       "人脸",           Family::Picture},
        {Kind::Avatar,           "avatar",     "头像",           Family::Picture},
    };
    // clang-format on
    return all;
}

// Every Kind needs a row in the table: the search result is dereferenced without a test for the
// end, so a new enumerator must come with its row.
const KindRow &rowOf(Kind kind)
{
    const QList<KindRow> &all = kinds();
    return *std::find_if(all.begin(), all.end(),
                         [kind](const KindRow &row) { return row.kind == kind; });
}

// The match is exact, case included: "cardcheck" gives CardSecurity, "Cardcheck" gives nothing,
// and fromJson then refuses the whole plan.
std::optional<Kind> kindNamed(QStringView wireName)
{
    for (const KindRow &row : kinds())
        if (row.wireName == wireName)
            return row.kind;
    return std::nullopt;
}

QString notLookedFor(bool facesLookedFor)
{
    if (!facesLookedFor)
        return QStringLiteral("缺少人脸识别模型，这次没有查找人脸；自动打码也不查找没有标签的姓名和"
                              "手写的字，请自己检查这些内容。");
    return QStringLiteral("自动打码不查找没有标签的姓名和手写的字，请自己检查这些内容。");
}

} // namespace redaction
