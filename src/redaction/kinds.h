#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Every kind of private item 自动打码 finds: one row each in kinds.cpp, with
// its name in the message, its name on the wire between the helper and the
// window, and its family, which decides how it is covered and how a cover
// is judged to leave nothing readable.
namespace redaction {

enum class Kind {
    MobileNumber, // mainland mobile, with or without +86, spaces or hyphens
    Landline, // with its area code
    ForeignNumber, // another country's, after its + and country code
    IdNumber, // 18-digit resident ID whose check digit is right
    BankCard, // 16 to 19 digits that pass the Luhn check
    CardSecurity, // a card's CVV or expiry, after its label
    Email,
    VerificationCode, // the digits after 验证码, "code" and the like
    Name, // after its label (收件人, 姓名, Name:), or a chat's speaker
    Address, // after its label, or by its shape (…省…市…区…路…号)
    TrackingNumber, // a courier's, after its label or by its courier's shape
    AccountId, // a 微信号 or QQ号, after its label
    Passport, // after its label
    Code, // a QR code or a bar code
    Face,
    Avatar, // a chat's square or round picture of its sender, whatever it shows
};

enum class Family {
    Text, // read by Tesseract: covered by cells as tall as its characters, read again
    Code, // scanned by zbar: covered by cells a quarter of its side, scanned again
    Picture, // seen by a model: covered by cells a sixth of its width, looked for again
};

struct KindRow {
    Kind kind;
    QString wireName;
    QString name; // as the message names it
    Family family;
};

const QList<KindRow> &kinds();
const KindRow &rowOf(Kind kind);
std::optional<Kind> kindNamed(QStringView wireName);
// What no row looks for, as the message says it; and faces, where their
// model was not there to look for them.
QString notLookedFor(bool facesLookedFor);

} // namespace redaction
