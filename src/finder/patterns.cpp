#include "patterns.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>

namespace patterns {
namespace {

// Full-width forms (as a Chinese input method types them), the ideographic
// space and dashes as their plain ASCII selves, one character for one, so
// that positions in the folded line are positions in the line.
QString folded(const QString &line)
{
    QString plain = line;
    for (QChar &c : plain) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000)
            c = QChar(u' ');
        else if (u == 0x2010 || u == 0x2011 || u == 0x2012 || u == 0x2013 || u == 0x2014
                 || u == 0x2212)
            c = QChar(u'-');
    }
    // A full-width hyphen between digits is read as 一 (one) as often as not.
    for (qsizetype i = 1; i + 1 < plain.size(); ++i)
        if (plain[i] == u'一' && plain[i - 1].isDigit() && plain[i + 1].isDigit())
            plain[i] = u'-';
    return plain;
}

bool isAsciiLetterOrDigit(QChar c)
{
    return c.unicode() < 128 && c.isLetterOrNumber();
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

// A group of a number as written: its digits, whether it stood in brackets
// or after a plus, and where it lies in the line.
struct Group {
    QString digits;
    bool bracketed = false;
    bool plus = false;
    qsizetype start = 0;
    qsizetype end = 0;
};

// What a whole number is, if it is one of the kinds that must be hidden:
// a mobile number with or without +86 or 0086, a landline with its area
// code, a resident ID, a bank card.
std::optional<Kind> kindOf(QList<Group> groups)
{
    if (groups.isEmpty())
        return std::nullopt;
    const bool international = (groups[0].plus && groups[0].digits == u"86")
        || (!groups[0].plus && groups[0].digits == u"0086");
    if (international && groups.size() > 1)
        groups.removeFirst();
    QString digits;
    for (const Group &group : groups)
        digits += group.digits;
    if (groups[0].plus)
        return std::nullopt; // another country's
    static const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
    if (mobile.match(digits).hasMatch())
        return Kind::MobileNumber;
    // 010 and 020 to 029 have three digits, every other area code four.
    if (international && !digits.startsWith(u'0'))
        digits.prepend(u'0');
    if (digits.startsWith(u'0')) {
        const qsizetype area
            = digits.size() > 1 && (digits[1] == u'1' || digits[1] == u'2') ? 3 : 4;
        const qsizetype rest = digits.size() - area;
        // The area code as written: its own groups, or all run together.
        qsizetype written = international ? 1 : 0;
        bool areaAsWritten = groups.size() == 1;
        for (const Group &group : groups)
            if ((written += group.digits.size()) == area)
                areaAsWritten = true;
        if ((rest == 7 || rest == 8) && areaAsWritten && digits[1] != u'0')
            return Kind::Landline;
        return std::nullopt;
    }
    if (international)
        return std::nullopt;
    if (idCheckDigitHolds(digits))
        return Kind::IdNumber;
    if (digits.size() >= 16 && digits.size() <= 19 && luhnHolds(digits))
        return Kind::BankCard;
    return std::nullopt;
}

// The numbers in the line: digits in groups joined by one space, hyphen or
// dot at most, with brackets and a leading plus, never starting or ending
// inside a longer run of letters or digits. Each number is judged whole: it
// is one item, or several each whole in itself (two phone numbers side by
// side), or nothing (an order number whose tail looks like a phone number).
void findNumbers(const QString &t, const std::function<void(Kind, qsizetype, qsizetype)> &found)
{
    const auto digitAt = [&](qsizetype i) { return i < t.size() && t[i].isDigit(); };
    const auto groupStartsAt = [&](qsizetype i) {
        return digitAt(i) || (i + 1 < t.size() && t[i] == u'+' && digitAt(i + 1))
            || (i + 1 < t.size() && t[i] == u'('
                && (digitAt(i + 1) || (t[i + 1] == u'+' && digitAt(i + 2))));
    };
    for (qsizetype i = 0; i < t.size();) {
        if (!groupStartsAt(i) || (i > 0 && (isAsciiLetterOrDigit(t[i - 1]) || t[i - 1] == u'+'))) {
            ++i;
            continue;
        }
        QList<Group> groups;
        qsizetype j = i;
        for (;;) {
            Group group;
            group.start = j;
            group.bracketed = t[j] == u'(';
            j += group.bracketed;
            group.plus = t[j] == u'+';
            j += group.plus;
            while (digitAt(j))
                group.digits += t[j++];
            if (group.bracketed) {
                if (j >= t.size() || t[j] != u')')
                    break; // an opening bracket alone is no group
                ++j;
            }
            group.end = j;
            groups.append(group);
            // An ID's last place may be X.
            qsizetype digits = 0;
            for (const Group &g : groups)
                digits += g.digits.size();
            if (digits == 17 && j < t.size() && (t[j] == u'X' || t[j] == u'x')) {
                groups.last().digits += u'X';
                groups.last().end = ++j;
            }
            const bool joined = j < t.size() && (t[j] == u' ' || t[j] == u'-' || t[j] == u'.')
                && groupStartsAt(j + 1) && t[j + 1] != u'+';
            if (joined)
                ++j;
            else if (!(group.bracketed && groupStartsAt(j)))
                break;
        }
        const qsizetype end = groups.isEmpty() ? i + 1 : groups.last().end;
        i = std::max(end, i + 1);
        if (groups.isEmpty() || (end < t.size() && isAsciiLetterOrDigit(t[end])))
            continue;
        if (const auto kind = kindOf(groups)) {
            found(*kind, groups.first().start, end - groups.first().start);
            continue;
        }
        // Several items side by side, each whole, or nothing at all.
        QList<std::pair<Kind, std::pair<qsizetype, qsizetype>>> parts;
        qsizetype from = 0;
        for (qsizetype k = 0; k < groups.size() && from < groups.size(); ++k) {
            const bool lastOfPart = k + 1 == groups.size() || t[groups[k].end] == u' ';
            if (!lastOfPart)
                continue;
            const auto kind = kindOf(groups.mid(from, k - from + 1));
            if (!kind)
                continue;
            parts.append({*kind, {groups[from].start, groups[k].end - groups[from].start}});
            from = k + 1;
        }
        if (from == groups.size() && parts.size() > 1)
            for (const auto &[kind, span] : parts)
                found(kind, span.first, span.second);
    }
}

struct Rule {
    Kind kind;
    QRegularExpression expression; // group 1 is what to hide
};

const QList<Rule> &rules()
{
    static const QList<Rule> all = {
        {Kind::VerificationCode,
         QRegularExpression(QStringLiteral(
             // One character of the word may be misread.
             "(?:验证码|校验码|动态密码|动态码|确认码|短信码|验证.|.证码|校验.|动态.|"
             "(?i:(?:verification|security|"
             "confirmation|login|one-time)\\s+code|passcode|\\bOTP\\b))[^\\d\\t]{0,12}?"
             "(?<![\\dA-Za-z])(\\d{4,8})(?![\\dA-Za-z])"))},
        // Tesseract may read a space beside an address's dots and at-sign.
        {Kind::Email,
         QRegularExpression(QStringLiteral(
             "(?<![A-Za-z0-9._%+-])([A-Za-z0-9][A-Za-z0-9_%+-]*(?: ?\\. ?[A-Za-z0-9_%+-]+)* ?@ ?"
             "[A-Za-z0-9-]+(?: ?\\. ?[A-Za-z0-9-]+)* ?\\. ?[A-Za-z]{2,})(?![A-Za-z0-9-])"))},
    };
    return all;
}

} // namespace

QList<Match> find(const QString &line)
{
    const QString t = folded(line);
    QList<Match> found;
    const auto add = [&](Kind kind, qsizetype start, qsizetype length) {
        const bool overlaps = std::any_of(found.begin(), found.end(), [&](const Match &m) {
            return start < m.start + m.length && m.start < start + length;
        });
        if (!overlaps)
            found.append({kind, start, length});
    };
    for (const Rule &rule : rules()) {
        auto it = rule.expression.globalMatch(t);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            add(rule.kind, match.capturedStart(1), match.capturedLength(1));
        }
    }
    findNumbers(t, add);
    std::sort(found.begin(), found.end(),
              [](const Match &a, const Match &b) { return a.start < b.start; });
    return found;
}

} // namespace patterns
