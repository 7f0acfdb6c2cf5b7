#include "patterns.h"

#include <QRegularExpression>

#include <algorithm>

namespace patterns {
namespace {

QString digitsOf(QStringView text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() || c == 'X' || c == 'x')
            digits.append(c.toUpper());
    return digits;
}

// ISO 7064 MOD 11-2, as resident ID numbers carry it in their last place.
bool idCheckDigitHolds(const QString &digits)
{
    static constexpr int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    if (digits.size() != 18)
        return false;
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (!digits[i].isDigit())
            return false;
        sum += digits[i].digitValue() * weights[i];
    }
    return digits[17] == QLatin1String("10X98765432")[sum % 11];
}

bool luhnHolds(const QString &digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (!digits[i].isDigit())
            return false;
        int d = digits[digits.size() - 1 - i].digitValue();
        if (i % 2 == 1)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

struct Rule {
    Kind kind;
    QRegularExpression expression; // group 1, where it has one, is what to hide
    bool (*holds)(const QString &digits) = nullptr;
};

// In order of precedence: where two overlap, the earlier wins.
const QList<Rule> &rules()
{
    static const QList<Rule> all = {
        {Kind::VerificationCode,
         QRegularExpression(
             QStringLiteral("(?:验证码|校验码|动态密码|动态码)\\D{0,8}?(\\d{4,8})(?!\\d)"))},
        {Kind::IdNumber,
         QRegularExpression(QStringLiteral("(?<![\\dA-Za-z])(\\d{17}[\\dXx])(?![\\dA-Za-z])")),
         idCheckDigitHolds},
        {Kind::BankCard,
         QRegularExpression(QStringLiteral("(?<![\\d-])(\\d(?:[ -]?\\d){15,18})(?![\\d-])")),
         luhnHolds},
        {Kind::MobileNumber,
         QRegularExpression(
             QStringLiteral("(?<![\\d+])((?:(?:\\+|00)86[ -]?)?1[3-9]\\d(?:[ -]?\\d){8})(?!\\d)"))},
        {Kind::Landline,
         QRegularExpression(
             QStringLiteral("(?<!\\d)((?:\\(0\\d{2,3}\\)|0\\d{2,3})[ -]?\\d{7,8})(?!\\d)"))},
        {Kind::Email,
         QRegularExpression(QStringLiteral(
             "([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,})"))},
    };
    return all;
}

} // namespace

QList<Match> find(const QString &line)
{
    QList<Match> found;
    const auto overlaps = [&](qsizetype start, qsizetype length) {
        return std::any_of(found.begin(), found.end(), [&](const Match &m) {
            return start < m.start + m.length && m.start < start + length;
        });
    };
    for (const Rule &rule : rules()) {
        auto it = rule.expression.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype start = match.capturedStart(1);
            const qsizetype length = match.capturedLength(1);
            if (rule.holds && !rule.holds(digitsOf(match.capturedView(1))))
                continue;
            if (!overlaps(start, length))
                found.append({rule.kind, start, length});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Match &a, const Match &b) { return a.start < b.start; });
    return found;
}

} // namespace patterns
