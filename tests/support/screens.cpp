/*
 * Builds test pictures with known answers: lists of text pieces, some marked as secrets or
 * look-alikes, are painted into images, and the box of each marked character is kept beside the
 * picture. The functions that return lists of lines hold only the wording. draw() lays a list out
 * in a given look, and photographed() can then turn the result into a photo of a monitor. Whatever
 * moves pixels must move the recorded boxes by the same transform, or the answers no longer fit
 * the picture. screens() pairs wordings with looks, and softened() works apart from the rest on a
 * grey image.
 */
#include "screens.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QTransform>

namespace testsupport {
namespace {

// Decides what draw() records: a Plain piece is painted and forgotten, while the other two each
// leave a Written with their boxes.
enum class Role { Plain, Secret, LookAlike };

using Private = redaction::Kind;

// A run of text on a line; a piece with a column starts there, the others
// follow the piece before.
struct Piece {
    QString text;
    Role role = Role::Plain;
    int column = -1; // in pixels from the left margin
    Private kind = {}; // of a secret
};

// The -1 only fills the column's place, so that kind, the last member, can be given by position;
// the piece follows the one before it.
Piece secret(const QString &text, Private kind)
{
    return {text, Role::Secret, -1, kind};
}
Piece lookAlike(const QString &text)
{
    return {text, Role::LookAlike};
}
// Takes the piece by value and changes that copy, so a secret or look-alike set at a column keeps
// its role and kind.
Piece at(int column, Piece piece)
{
    piece.column = column;
    return piece;
}
Piece at(int column, const QString &text)
{
    return at(column, Piece{text});
}

using Line = QList<Piece>;

// The layout, not the sort of secret; that enum goes by Private here so the two don't clash. Chat
// adds bubbles, padding and alternating sides, and Page starts every line at the left margin.
enum class Kind { Page, Chat };

// Filled by position throughout screens(): {liberation, 16, false, false, 0, 60} is 16 px, neither
// bold nor dark, not turned, JPEG quality 60. Moving a member, or putting one in between, would
// silently change the pictures.
struct Look {
    QString family;
    int pixelSize;
    bool bold = false;
    bool dark = false;
    double degrees = 0; // photographed askew
    int jpegQuality = 0; // 0: a lossless screenshot
    // The right-hand bubbles' colour and ink, where not the usual green.
    QColor bubble = {};
    // An invalid colour, the default, means the usual one; each of the two is tested by itself, so
    // one may be set without the other.
    QColor bubbleInk = {};
};

// The name doubles as a key: BatchTest looks screens up by how their names begin, as with "e-mail
// client, DejaVu Sans Mono". So the subject and the family have to stay in front, in this order,
// and new details belong at the end.
QString describe(const QString &what, const Look &look)
{
    QString name = QStringLiteral("%1, %2 %3 px").arg(what, look.family).arg(look.pixelSize);
    if (look.bold)
        name += QStringLiteral(" bold");
    if (look.dark)
        name += QStringLiteral(", dark");
    if (look.degrees != 0)
        name += QStringLiteral(", turned %1°").arg(look.degrees);
    if (look.jpegQuality)
        name += QStringLiteral(", JPEG %1").arg(look.jpegQuality);
    if (look.bubble.isValid())
        name += QStringLiteral(", bubbles %1").arg(look.bubble.name());
    return name;
}

// Draws the lines one under another, as a page or as chat bubbles taking
// turns left and right, and notes where each secret and look-alike lies.
Screen draw(const QString &what, QSize size, Kind kind, const Look &look, const QList<Line> &lines)
{
    // Kept for later too: when the picture is turned, the corners that come free are filled with
    // this same colour.
    const QColor page = look.dark
        ? QColor(28, 28, 30)
        : QColor(kind == Kind::Chat ? 237 : 255, kind == Kind::Chat ? 237 : 255,
                 kind == Kind::Chat ? 237 : 255);
    const QColor ink = look.dark ? QColor(222, 222, 224) : QColor(28, 28, 28);
    // Indexed by the bool right: 0 is the left speaker's bubble, 1 the right one's.
    const QColor bubbles[2] = {look.dark ? QColor(52, 52, 56) : QColor(255, 255, 255),
                               look.dark ? QColor(38, 104, 60) : QColor(149, 236, 105)};
    Screen screen{describe(what, look), QImage(size, QImage::Format_RGB32), {}};
    screen.picture.fill(page);
    QPainter painter(&screen.picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(look.family);
    // Pixels rather than points, so the size doesn't depend on the image's resolution.
    font.setPixelSize(look.pixelSize);
    font.setBold(look.bold);
    painter.setFont(font);
    // Made only after size and weight are set, as metrics keep the font as it was when they were
    // built. The boxes are right only while these metrics and the painter use the same font.
    const QFontMetricsF metrics(font);
    // At least 24 pixels: a 14 px font gets 24, a 48 px font gets 48.
    const int margin = std::max(24, look.pixelSize);
    const double lineHeight = metrics.height();
    double y = margin;
    bool right = false;
    for (const Line &line : lines) {
        // A bubble or a line of a page, its rows split where a piece breaks.
        QList<Line> rows(1);
        // Only a piece that is exactly a line feed breaks the row; one inside a longer text does
        // not. Nothing wraps by itself, so the wording must fit the width. The list starts with
        // one empty row, so back() is valid from the first piece on.
        for (const Piece &piece : line) {
            if (piece.text == QLatin1String("\n"))
                rows.append(Line());
            else
                rows.back().append(piece);
        }
        // The widest row sets the bubble's width. A piece with a column counts from there: after
        // 90 pixels of text, a 150 pixel piece at column 200 makes the row 350 wide.
        double width = 0;
        for (const Line &row : rows) {
            double rowWidth = 0;
            for (const Piece &piece : row)
                rowWidth = std::max(rowWidth, piece.column >= 0 ? piece.column : rowWidth)
                    + metrics.horizontalAdvance(piece.text);
            width = std::max(width, rowWidth);
        }
        const double padding = kind == Kind::Chat ? look.pixelSize * 0.6 : 0;
        // Puts the right edge of a right-hand bubble on the right margin. On a 1920 pixel screen
        // at 14 px, margin 24 and padding 8.4, text 200 wide starts its bubble at 1920 - 24 - 200
        // - 16.8 = 1679.2.
        const double left
            = kind == Kind::Chat && right ? size.width() - margin - width - 2 * padding : margin;
        const double height = lineHeight * rows.size();
        // The first line that would run into the bottom margin ends the drawing, and those after
        // it are dropped as well. Their secrets are never recorded, so texts lists only what was
        // painted.
        if (y + height + 2 * padding > size.height() - margin)
            break;
        if (kind == Kind::Chat) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(right && look.bubble.isValid() ? look.bubble : bubbles[right]);
            painter.drawRoundedRect(QRectF(left, y, width + 2 * padding, height + 2 * padding), 6,
                                    6);
        }
        for (qsizetype r = 0; r < rows.size(); ++r) {
            painter.setPen(right && look.bubbleInk.isValid() ? look.bubbleInk : ink);
            double x = left + padding;
            // drawText() takes the baseline, not the top. With y 24, padding 12, line height 29
            // and ascent 23, the second row's baseline is 24 + 12 + 29 + 23 = 88.
            const double baseline = y + padding + r * lineHeight + metrics.ascent();
            for (const Piece &piece : rows[r]) {
                // Goes to the column even if the text before has already passed it, so columns
                // must be set wider apart than their longest entry.
                if (piece.column >= 0)
                    x = left + padding + piece.column;
                painter.drawText(QPointF(x, baseline), piece.text);
                if (piece.role != Role::Plain) {
                    // One entry for each piece, not for each secret: a number broken over two rows
                    // gives two entries of the same kind.
                    Written written{piece.text, piece.role == Role::Secret, piece.kind, {}};
                    // Each character's ink, where it is drawn.
                    for (qsizetype i = 0; i < piece.text.size(); ++i) {
                        // Spaces have no ink and get no box, so characters can be shorter than
                        // text: "159 1234 5678" has 13 characters and 11 boxes. An index into one
                        // is no index into the other.
                        if (piece.text[i].isSpace())
                            continue;
                        // Measures everything before the character as one run, so kerning inside
                        // it counts, which a sum of single widths would miss.
                        const double from = x + metrics.horizontalAdvance(piece.text.left(i));
                        // The tight box is relative to the baseline's origin, hence the shift;
                        // aligning rounds outwards, so 10.3 to 15.6 becomes 10 to 16 and no ink is
                        // cut off. It takes one QChar at a time, so marked texts must hold no
                        // surrogate pairs.
                        written.characters.append(metrics.tightBoundingRect(piece.text.mid(i, 1))
                                                      .translated(from, baseline)
                                                      .toAlignedRect());
                    }
                    screen.texts.append(written);
                }
                x += metrics.horizontalAdvance(piece.text);
            }
        }
        y += height + 2 * padding + (kind == Kind::Chat ? look.pixelSize : lineHeight * 0.7);
        right = !right;
    }
    // Must end before the picture is read, replaced or saved below.
    painter.end();

    if (look.degrees != 0) {
        QTransform turn;
        // QTransform applies the last call first: the centre moves to the origin, the picture
        // turns, the centre moves back. A positive angle turns clockwise on the screen. At 2° on
        // 1920 x 1080, the middle of the left edge goes from (0, 540) to about (0.6, 506.5).
        turn.translate(size.width() / 2.0, size.height() / 2.0);
        turn.rotate(look.degrees);
        turn.translate(-size.width() / 2.0, -size.height() / 2.0);
        // A second image of the same size, as the first is read while this one is painted; corners
        // turned past the edge are cut off.
        QImage turned(size, QImage::Format_RGB32);
        turned.fill(page);
        QPainter onto(&turned);
        onto.setRenderHint(QPainter::SmoothPixmapTransform);
        onto.setTransform(turn);
        onto.drawImage(0, 0, screen.picture);
        onto.end();
        screen.picture = turned;
        // The upright box around a turned box is a little larger: 20 x 20 at 5° becomes about 21.7
        // x 21.7 before rounding outwards.
        for (Written &written : screen.texts)
            for (QRect &character : written.characters)
                character = turn.mapRect(QRectF(character)).toAlignedRect();
    }
    // Comes after the turn, so the compression marks lie square to the final picture, as in a real
    // file. The size stays the same, and so do the boxes.
    if (look.jpegQuality) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        screen.picture.save(&buffer, "JPG", look.jpegQuality);
        screen.picture.loadFromData(jpeg, "JPG");
        screen.picture = screen.picture.convertToFormat(QImage::Format_RGB32);
    }
    return screen;
}

// The screen as a 12 MP photo of a monitor shows it: enlarged, its top a
// little narrower than its foot and turned, in a dark bezel on a desk,
// softened, with sensor noise, saved as JPEG.
Screen photographed(Screen screen)
{
    const QSize photo(4000, 3000);
    // Only a window-sized screen fits: 1280 x 800 becomes 3328 x 2080, while 1920 across would be
    // 4992, wider than the photo.
    const QSizeF shown = QSizeF(screen.picture.size()) * 2.6;
    const QPointF centre(photo.width() / 2.0, photo.height() / 2.0 + 60);
    const double w = shown.width() / 2, h = shown.height() / 2;
    QPolygonF onPhoto;
    // Corners clockwise from the top left. onScreen below must list them in the same order, since
    // quadToQuad() pairs them by position. For a 1280 pixel screen the top edge is about 3228 wide
    // and the foot 3328.
    onPhoto << centre + QPointF(-w * 0.97, -h) << centre + QPointF(w * 0.97, -h)
            << centre + QPointF(w, h) << centre + QPointF(-w, h);
    QTransform tilt;
    tilt.translate(centre.x(), centre.y());
    tilt.rotate(1.2);
    tilt.translate(-centre.x(), -centre.y());
    onPhoto = tilt.map(onPhoto);
    const QSizeF size = screen.picture.size();
    QPolygonF onScreen;
    onScreen << QPointF(0, 0) << QPointF(size.width(), 0) << QPointF(size.width(), size.height())
             << QPointF(0, size.height());
    QTransform toPhoto;
    QTransform::quadToQuad(onScreen, onPhoto, toPhoto);
    QImage picture(photo, QImage::Format_RGB32);
    picture.fill(QColor(92, 78, 64)); // the desk
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 32)); // the bezel
    // Uses the same tilt as the screen, so both lean together. It is painted in the photo's own
    // coordinates, so it has to come before setTransform().
    painter.drawPolygon(tilt.map(
        QPolygonF(QRectF(centre.x() - w - 80, centre.y() - h - 80, 2 * w + 160, 2 * h + 200))));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(toPhoto);
    painter.drawImage(0, 0, screen.picture);
    painter.end();
    // Halving and enlarging again loses fine detail but ends at the same size, so toPhoto still
    // holds for the boxes. Done before the noise, which would otherwise be smoothed away too.
    picture = picture.scaled(photo / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .scaled(photo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A fixed seed keeps the noise, and so the picture, the same on every call.
    QRandomGenerator noise(2026);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // From -8 to 8, and the same for all three channels, so brightness varies and not hue.
            // The clamp matters because qRgb() keeps only the low eight bits: 252 + 8 = 260 would
            // turn into 4, a dark speck on a white page.
            const int n = int(noise.bounded(17)) - 8;
            row[x]
                = qRgb(std::clamp(qRed(row[x]) + n, 0, 255), std::clamp(qGreen(row[x]) + n, 0, 255),
                       std::clamp(qBlue(row[x]) + n, 0, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    picture.save(&buffer, "JPG", 85);
    screen.picture.loadFromData(jpeg, "JPG");
    screen.picture = screen.picture.convertToFormat(QImage::Format_RGB32);
    // The boxes are still in the screen's pixels until here; a 16 pixel box grows to roughly 42.
    for (Written &written : screen.texts)
        for (QRect &character : written.characters)
            character = toPhoto.mapRect(QRectF(character)).toAlignedRect();
    // Added at the end, so a search by the name's beginning still works.
    screen.name += QStringLiteral(", photographed at 12 MP");
    return screen;
}

// These are set when the program starts, so screens() must not be called from another file's
// static initialiser. Where a family isn't installed, Qt quietly takes another font, though the
// screen's name still gives this one.
const QString noto = QStringLiteral("Noto Sans CJK SC");
const QString wenquanyi = QStringLiteral("WenQuanYi Micro Hei");
const QString uming = QStringLiteral("AR PL UMing CN");
const QString liberation = QStringLiteral("Liberation Sans");
const QString mono = QStringLiteral("DejaVu Sans Mono");

// The look-alikes are near misses. The order number has a card's 16 digits but a Luhn sum of 68,
// while the card's comes to 80, a multiple of ten. The last has a mobile number's 11 digits, but
// none begins with 12. The identity number's weighted sum is 167, which leaves 2 modulo 11 and so
// gives the check character X.
QList<Line> chat()
{
    return {
        {{"我的手机 "}, secret("13800005678", Private::MobileNumber), {"，有事找我"}},
        {{"好的，收到"}},
        {{"新号码 "}, secret("159-1234-5678", Private::MobileNumber), {" 记一下"}},
        {{"验证码："}, secret("482913", Private::VerificationCode), {"，5分钟内有效"}},
        {{"发到我邮箱 "}, secret("zhang.san@example.com", Private::Email), {" 吧"}},
        {{"订单 "}, lookAlike("1234567812345678"), {" 已发货"}},
        {{"卡号 "}, secret("6222 0212 3456 7890 128", Private::BankCard)},
        {{"打座机 "}, secret("(010) 1234 5678", Private::Landline), {" 也行"}},
        {{"尾号 "}, lookAlike("138****8000"), {" 是你吗"}},
        {{"明天下午三点在公司楼下见"}},
        {{"身份证 "}, secret("110105 19491231 002X", Private::IdNumber)},
        {{"工号 "}, lookAlike("12345678901")},
    };
}

// A group chat: each message after its speaker's name, some bubbles
// wrapped over two rows, a number or an address broken where the row ends.
QList<Line> groupChat()
{
    // Draws nothing itself; draw() takes it as the end of a row. The pieces on either side are
    // marked separately, each with the full secret's kind.
    const Piece wrap{QStringLiteral("\n")};
    return {
        {secret("王芳", Private::Name), {"：明天几点到？"}},
        {secret("李强", Private::Name),
         {"：下午三点，我换了新号码 "},
         secret("139 12", Private::MobileNumber),
         wrap,
         secret("34 5678", Private::MobileNumber),
         {"，到了打给我"}},
        {{"座机也行 "}, secret("010-62345678", Private::Landline)},
        {secret("王芳", Private::Name),
         {"：寄到 "},
         secret("浙江省杭州市西湖区", Private::Address),
         wrap,
         secret("文三路90号5幢301室", Private::Address),
         {" 吗"}},
        {{"对，收件人写 "}, secret("陈静", Private::Name)},
        {{"简历发我邮箱 "},
         secret("chen.jing2026", Private::Email),
         wrap,
         secret("@example.com", Private::Email),
         {" 就行"}},
        {{"王者荣耀今晚开黑吗"}},
        {{"高铁 G1234 次 "}, lookAlike("14:30"), {" 出发"}},
    };
}

// The order number is as long as an identity number, 18 digits, but its 7th to 14th digits, where
// the birth date would stand, read 21134567, which is no date.
QList<Line> orderPage()
{
    return {
        {{"订单详情"}},
        {{"订单编号："}, lookAlike("202612211345678901")},
        {{"下单时间："}, lookAlike("2026-12-21 13:45")},
        {{"收货人："},
         secret("王小明", Private::Name),
         {"  "},
         secret("+86 138 0000 5678", Private::MobileNumber)},
        {{"备用电话："}, secret("0571-8621 4901", Private::Landline)},
        {{"电子邮箱："}, secret("xiaomei.99@example.com.cn", Private::Email)},
        {{"支付卡号："}, lookAlike("6222****1234")},
        {{"商品金额：¥1,234.56  运费：¥0.00"}},
        {{"发票抬头：个人  税号："}, lookAlike("C02714974719")},
    };
}

// One card is grouped with hyphens and one runs on, and both pass the Luhn check; the 20 digits of
// the serial number are one more than the longer card has.
QList<Line> receipt()
{
    return {
        {{"转账成功"}},
        {{"¥ 2,000.00"}},
        {{"收款人："}, secret("李四", Private::Name)},
        {{"收款账户："}, secret("6217-0000-0000-0006", Private::BankCard)},
        {{"付款账户："}, secret("6222021234567890128", Private::BankCard)},
        {{"交易时间："}, lookAlike("2026-12-21 09:30:15")},
        {{"交易流水号："}, lookAlike("20261221093015123456")},
        {{"客服电话："}, secret("0755-4912-3994", Private::Landline)},
    };
}

QList<Line> deliveryLabel()
{
    return {
        {{"顺丰速运  运单号 "}, secret("SF1234567890123", Private::TrackingNumber)},
        {{"收件人："},
         secret("赵六", Private::Name),
         {" "},
         secret("18612345678", Private::MobileNumber)},
        {{"地址："}, secret("北京市海淀区中关村大街1号", Private::Address)},
        {{"寄件人："},
         secret("钱七", Private::Name),
         {" "},
         secret("0086 13912345678", Private::MobileNumber)},
        {{"寄件电话："}, secret("021 6123 4567", Private::Landline)},
        {{"重量 1.5kg  件数 1"}},
    };
}

// Columns of a table, far apart: no number joins its neighbour's.
QList<Line> contactTable()
{
    // The widest address, 26 characters, takes about 219 pixels in the 14 px monospaced font, well
    // within the 400 between its column and the next. The people's names are plain here, so texts
    // says nothing of them either way.
    return {
        {at(0, "姓名"), at(200, "手机"), at(480, "邮箱"), at(880, "入职日期"), at(1100, "工号")},
        {at(0, "张伟"), at(200, secret("13800005678", Private::MobileNumber)),
         at(480, secret("zhang.wei@example.com", Private::Email)), at(880, lookAlike("2021-03-15")),
         at(1100, lookAlike("4023"))},
        {at(0, "王芳"), at(200, secret("159 1234 5678", Private::MobileNumber)),
         at(480, secret("wang.fang@example.org", Private::Email)), at(880, lookAlike("2019-11-02")),
         at(1100, lookAlike("8817"))},
        {at(0, "李娜"), at(200, secret("+86-186-1234-5678", Private::MobileNumber)),
         at(480, secret("li_na-2024@mail.example.cn", Private::Email)),
         at(880, lookAlike("2023-07-30")), at(1100, lookAlike("1290"))},
        {at(0, "刘洋"), at(200, secret("(+86) 13712345678", Private::MobileNumber)),
         at(480, secret("liu.yang@example.net", Private::Email)), at(880, lookAlike("2020-01-08")),
         at(1100, lookAlike("5532"))},
    };
}

QList<Line> mailClient()
{
    return {
        {{"发件人："}, secret("chen.jing@example.com", Private::Email)},
        {{"收件人："}, secret("sales-team@company.example.cn", Private::Email)},
        {{"主题：合同 v2.13.800 已更新"}},
        {{"您好，合同见附件。有问题请打 "}, secret("010-87654321", Private::Landline)},
        {{"或者手机 "}, secret("138-0000-5678", Private::MobileNumber), {"。"}},
        {{"谢谢！"}},
    };
}

// Codes of six, five and four digits. The look-alike 1234 is as long as the shortest, so only the
// words around tell them apart. Full-width digits are one QChar each, so they get a box apiece
// like the others.
QList<Line> textMessages()
{
    return {
        {{"【银行】您的验证码是"},
         secret("660217", Private::VerificationCode),
         {"，请勿告诉他人。"}},
        {{"【快递】取件码 8-3-1021，请到驿站取件。"}},
        {{"您的动态码 "}, secret("73519", Private::VerificationCode), {"，10分钟内有效"}},
        {{"校验码是 "}, secret("7351", Private::VerificationCode)},
        {{"【通知】您尾号"}, lookAlike("1234"), {"的卡消费 ¥88.00"}},
        {{"联系人："}, secret("１３８００００５６７８", Private::MobileNumber)},
    };
}

QList<Line> englishInterface()
{
    return {
        {{"Account settings"}},
        {{"Phone: "}, secret("+86 138 0000 5678", Private::MobileNumber)},
        {{"Email: "}, secret("john.smith@example.org", Private::Email)},
        {{"Your verification code is "}, secret("739205", Private::VerificationCode)},
        {{"Order ID: "}, lookAlike("1234567812345678")},
        {{"Card: "}, lookAlike("**** **** **** 1234")},
        {{"Member since 2021-03-15, version 4.18.2"}},
    };
}

// The identity number's check digit holds: its weighted sum is 196, which leaves 9 modulo 11 and
// so gives 3.
QList<Line> form()
{
    return {
        {{"个人信息登记表"}},
        {{"姓名："}, secret("孙悟空", Private::Name)},
        {{"身份证号："}, secret("440304199001011233", Private::IdNumber)},
        {{"联系电话："}, secret("13912345678", Private::MobileNumber)},
        {{"紧急联系人电话："}, secret("０５７１－８６２１４９０１", Private::Landline)},
        {{"日期：2026年12月21日"}},
    };
}

// An account's details, as a profile or a card page shows them.
QList<Line> accountPage()
{
    // Bare digits such as these are told mainly by the label before them, so label and value
    // belong on one line. The card's two details are separate entries of one kind.
    return {
        {{"我的账户"}},
        {{"微信号："}, secret("wxid_lin2026", Private::AccountId)},
        {{"QQ号："}, secret("2845103927", Private::AccountId)},
        {{"护照号码："}, secret("E12345678", Private::Passport)},
        {{"信用卡 CVV "},
         secret("123", Private::CardSecurity),
         {"  有效期 "},
         secret("08/29", Private::CardSecurity)},
        {{"积分 1,280  等级 3"}},
    };
}

// A form in English, as shops abroad show it.
QList<Line> englishForm()
{
    return {
        {{"Shipping details"}},
        {{"Name: "}, secret("John Smith", Private::Name)},
        {{"Address: "}, secret("1 Infinite Loop, Cupertino, CA", Private::Address)},
        {{"Phone: "}, secret("+1 (415) 555-0132", Private::ForeignNumber)},
        {{"Tracking number: "}, secret("1ZC06F10D3A991C1F7", Private::TrackingNumber)},
        {{"Your code: "}, secret("604218", Private::VerificationCode)},
        {{"Zip code 95014, order total $129.00"}},
    };
}

QList<Line> settingsPage()
{
    return {
        {{"系统设置"}},
        {{"版本 3.14.159  构建 20261221"}},
        {{"缓存 1,024 MB，已用 512 MB"}},
        {{"上次更新：2026-12-20 18:30"}},
        {{"字体大小 16  行距 1.5"}},
        {{"共 12345 条记录，第 3 页"}},
    };
}

// Has no marked piece, so its texts stay empty. BatchTest expects this page to be left unchanged,
// so wording added here must hold nothing private.
QList<Line> newsPage()
{
    return {
        {{"今日要闻"}},
        {{"上证指数收于 3,052.16 点，涨 0.85%"}},
        {{"2026年12月21日 星期一"}},
        {{"本期中奖号码 05 12 19 23 31 + 07"}},
        {{"阅读 10万+  点赞 2,345"}},
    };
}

} // namespace

QList<Screen> screens()
{
    const QSize desktop(1920, 1080), phone(1080, 2340), window(1280, 800);
    // The order counts: BatchTest takes the first screen whose name matches, and expects the first
    // chat to be 1920 x 1080. Every call draws everything anew, two 12 MP photos included, so
    // callers do well to keep the list.
    return {
        draw("chat", desktop, Kind::Chat, {noto, 14}, chat()),
        draw("chat", desktop, Kind::Chat, {noto, 16, false, true}, chat()),
        draw("chat", phone, Kind::Chat, {wenquanyi, 40}, chat()),
        draw("chat", phone, Kind::Chat, {noto, 44, true, true}, chat()),
        draw("chat", desktop, Kind::Chat, {uming, 20, false, false, 2}, chat()),
        draw("chat", desktop, Kind::Chat, {liberation, 16, false, false, 0, 60}, chat()),
        draw("chat", desktop, Kind::Chat, {noto, 12, false, false, -3}, chat()),
        draw("group chat", phone, Kind::Chat, {noto, 42}, groupChat()),
        draw("group chat", desktop, Kind::Chat, {noto, 16, false, true}, groupChat()),
        draw("order page", window, Kind::Page, {uming, 16}, orderPage()),
        draw("order page", window, Kind::Page, {noto, 12, true, false, 0, 75}, orderPage()),
        draw("order page", phone, Kind::Page, {noto, 48, false, true}, orderPage()),
        draw("transfer receipt", window, Kind::Page, {noto, 20, false, false, 0, 70}, receipt()),
        draw("transfer receipt", window, Kind::Page, {wenquanyi, 14, false, true, 4}, receipt()),
        draw("delivery label", window, Kind::Page, {wenquanyi, 24, false, false, 3},
             deliveryLabel()),
        draw("delivery label", window, Kind::Page, {noto, 11}, deliveryLabel()),
        draw("contact table", desktop, Kind::Page, {liberation, 13}, contactTable()),
        draw("contact table", desktop, Kind::Page, {mono, 14, false, true}, contactTable()),
        draw("e-mail client", window, Kind::Page, {mono, 12}, mailClient()),
        draw("e-mail client", window, Kind::Page, {noto, 13, false, false, -5}, mailClient()),
        draw("text messages", phone, Kind::Chat, {noto, 36}, textMessages()),
        draw("text messages", window, Kind::Chat, {noto, 11, false, true}, textMessages()),
        draw("English interface", window, Kind::Page, {liberation, 12}, englishInterface()),
        draw("English interface", window, Kind::Page, {mono, 13, false, false, 5, 80},
             englishInterface()),
        draw("form", window, Kind::Page, {noto, 28, false, false, -4, 80}, form()),
        draw("form", window, Kind::Page, {uming, 18, true}, form()),
        draw("account page", window, Kind::Page, {noto, 16}, accountPage()),
        draw("account page", phone, Kind::Page, {wenquanyi, 40, false, true}, accountPage()),
        draw("English form", window, Kind::Page, {liberation, 14}, englishForm()),
        draw("English form", window, Kind::Page, {noto, 18, false, false, 3, 75}, englishForm()),
        photographed(draw("form", window, Kind::Page, {noto, 16}, form())),
        photographed(draw("delivery label", window, Kind::Page, {wenquanyi, 14}, deliveryLabel())),
        draw("settings page", window, Kind::Page, {noto, 14}, settingsPage()),
        draw("news page", window, Kind::Page, {wenquanyi, 16, false, true}, newsPage()),
    };
}

QImage softened(const QImage &grey)
{
    // Starts as a copy, so the outermost pixels, which lack some neighbours, keep their values; an
    // image under three pixels either way comes back as it was.
    QImage soft = grey;
    for (int y = 1; y + 1 < grey.height(); ++y)
        for (int x = 1; x + 1 < grey.width(); ++x) {
            // Sums from grey, never from soft, or pixels already averaged would feed into the next
            // ones. It reads one byte per pixel, so the image must be in an 8-bit format.
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += grey.constScanLine(y + dy)[x + dx];
            // Nine times 255 over 9 is 255, so the mean fits a byte; the division rounds down. A
            // lone 90 among zeros becomes 10, and so do its eight neighbours away from the edge.
            soft.scanLine(y)[x] = uchar(sum / 9);
        }
    return soft;
}

} // namespace testsupport
