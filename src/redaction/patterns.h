#pragma once

#include <QList>
#include <QString>

// What must be hidden in a line of text read from a picture: the numbers
// and addresses that people mosaic before they share a screenshot.
namespace patterns {

enum class Kind {
    MobileNumber, // mainland mobile, with or without +86, spaces or hyphens
    Landline, // with its area code
    IdNumber, // 18-digit resident ID whose check digit is right
    BankCard, // 16 to 19 digits that pass the Luhn check
    Email,
    VerificationCode, // the digits after 验证码, 校验码, 动态码 or 动态密码
};

struct Match {
    Kind kind;
    qsizetype start; // in the line's characters
    qsizetype length;
};

// Every match in the line, none overlapping another, in the line's order.
QList<Match> find(const QString &line);

// The kind's name, as the summary shows it.
QString nameOf(Kind kind);

} // namespace patterns
