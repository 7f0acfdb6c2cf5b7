#include "patterns.h"

#include <QRegularExpression>

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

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
    bool spaceAfter = false; // in what joins it to the next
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
// dot at most (or a hyphen read twice), with brackets and a leading plus,
// never starting or ending inside a longer run of letters or digits. Each
// number is judged whole: it is one item, or several each whole in itself
// (two phone numbers side by side), or nothing (an order number whose tail
// looks like a phone number).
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
            // Groups are joined by a space, a dot or a dash, which may be read
            // two or three times (0571--8621 4901) or with a space beside it,
            // as type of one width reads (138 -0000- 5678).
            const auto at = [&](qsizetype k, char16_t c) { return k < t.size() && t[k] == c; };
            qsizetype joiner = at(j, u' ');
            int dashes = 0;
            while (dashes < 3 && at(j + joiner, u'-'))
                ++joiner, ++dashes;
            if (dashes > 0)
                joiner += at(j + joiner, u' ');
            else if (joiner == 0 && at(j, u'.'))
                joiner = 1;
            const bool joined = joiner > 0 && groupStartsAt(j + joiner) && t[j + joiner] != u'+';
            groups.last().spaceAfter = joined && t.mid(j, joiner).contains(u' ');
            if (joined)
                j += joiner;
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
            const bool lastOfPart = k + 1 == groups.size() || groups[k].spaceAfter;
            if (!lastOfPart)
                continue;
            const auto kind = kindOf(groups.mid(from, k - from + 1));
            if (!kind)
                continue;
            parts.append({*kind, {groups[from].start, groups[k].end - groups[from].start}});
            from = k + 1;
        }
        if (from == groups.size() && parts.size() > 1) {
            for (const auto &[kind, span] : parts)
                found(kind, span.first, span.second);
            continue;
        }
        // Or one item after or before groups that are none of it, as a
        // label's character read as a digit makes one (卡号 6222 … as
        // "#5 6222 …").
        for (qsizetype first = 1; first < groups.size(); ++first)
            if (groups[first - 1].spaceAfter)
                if (const auto kind = kindOf(groups.mid(first))) {
                    found(*kind, groups[first].start, end - groups[first].start);
                    break;
                }
        for (qsizetype last = groups.size() - 2; last >= 0; --last)
            if (groups[last].spaceAfter)
                if (const auto kind = kindOf(groups.mid(0, last + 1))) {
                    found(*kind, groups.first().start, groups[last].end - groups.first().start);
                    break;
                }
    }
}

// Numbers of other countries, as libphonenumber knows them: written with
// their + and country code, valid for that country. Mainland numbers are
// judged by the rules above, which know how screenshots write them.
void findForeignNumbers(const QString &t,
                        const std::function<void(Kind, qsizetype, qsizetype)> &found)
{
    using i18n::phonenumbers::PhoneNumberMatch;
    using i18n::phonenumbers::PhoneNumberMatcher;
    using i18n::phonenumbers::PhoneNumberUtil;
    if (!t.contains(u'+'))
        return;
    const QByteArray utf8 = t.toUtf8();
    PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), utf8.toStdString(), "CN",
                               PhoneNumberMatcher::VALID, 20);
    PhoneNumberMatch match;
    while (matcher.HasNext() && matcher.Next(&match)) {
        if (match.number().country_code() == 86)
            continue;
        const QString raw = QString::fromStdString(match.raw_string());
        if (!raw.startsWith(u'+') && !raw.startsWith(u'('))
            continue;
        // The matcher counts bytes of UTF-8; the line, characters.
        const qsizetype start = QString::fromUtf8(utf8.left(match.start())).size();
        found(Kind::ForeignNumber, start, raw.size());
    }
}

struct Rule {
    Kind kind;
    QRegularExpression expression; // group 1 is what to hide
};

// What stands between a label and its value, as screens write it and as
// Tesseract reads it: spaces and a colon, or a semicolon or comma for it.
// A rule's pattern; SEP in it is a separator.
// The endings of most addresses that people share, which softened type may
// read after a space in place of the dot.
const QString commonEnding = QStringLiteral("(?:com|net|org|cn|edu|gov|io|info|me)");

QRegularExpression rule(const char *pattern)
{
    static const QString separator = QString::fromUtf8("[\\s:：;；,，.。]*");
    return QRegularExpression(QString::fromUtf8(pattern)
                                  .replace(QLatin1String("SEP"), separator)
                                  .replace(QLatin1String("ENDING"), commonEnding),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// In the order they are tried: an earlier rule's match keeps its place.
const QList<Rule> &rules()
{
    static const QList<Rule> all = {
        // A card's security code and expiry before the codes, whose words
        // 卡验证码 contains. CVV's two V's may read as a W.
        {Kind::CardSecurity,
         rule(
             "(?:CVV2?|\\bCW|CVC2?|CVN|安全码|卡验证码)\\s*[:：]?\\s*(?<![\\d])(\\d{3,4})(?!\\d)")},
        {Kind::CardSecurity,
         rule("(?:有效期至?|(?i:exp(?:iry|iration)?(?:\\s+date)?|valid\\s+(?:thru|through)))"
              "\\s*[:：]?\\s*(?<!\\d)((?:0[1-9]|1[0-2])\\s?/\\s?(?:20)?\\d{2})(?!\\d)")},
        // An expiry beside a card's security code, whatever its label reads as.
        {Kind::CardSecurity,
         rule("(?:CVV2?|\\bCW|CVC2?|CVN|安全码)SEP\\d{3,4}(?!\\d)[^\\t]{0,16}?"
              "(?<!\\d)((?:0[1-9]|1[0-2])\\s?/\\s?(?:20)?\\d{2})(?!\\d)")},
        // The digits after the words that name a code, alone or in groups
        // ("58 21 47"); one character of a Chinese word may be misread.
        {Kind::VerificationCode,
         rule("(?:验证码|校验码|动态密码|动态码|确认码|短信码|验证.|.证码|校验.|动态.|"
              "(?i:(?:verification|security|confirmation|login|one-time|access|auth)\\s+code|"
              "(?<!zip )(?<!postal )(?<!area )(?<!country )(?<!promo )\\bcode\\b|passcode|"
              "\\bOTP\\b|\\bPIN\\b))"
              "[^\\d\\t]{0,12}?(?<![\\dA-Za-z])(\\d{4,8}|\\d{2,3}(?: "
              "\\d{2,3}){1,3})(?![\\dA-Za-z])")},
        // Tesseract may read a space beside an address's dots and at-sign;
        // softened, the at-sign as a euro sign, a dot of the domain as an
        // underscore (which no domain holds), the last one as a space before
        // a common ending; and a dot of the name as a space (zhang san@…):
        // a word in lower case just before the name is taken as its first
        // part, unless it is one of the words that stand before an address
        // (write to …).
        {Kind::Email,
         rule("(?<![A-Za-z0-9._%+-])((?:(?!(?:a|an|and|as|ask|at|by|call|cc|bcc|contact|e-?mail|"
              "for|from|in|is|mail|me|my|of|on|or|our|please|reach|reply|see|send|the|to|us|"
              "via|visit|with|write|your) )[a-z][a-z0-9]{0,15} )?"
              "[A-Za-z0-9][A-Za-z0-9_%+-]*(?: ?\\. ?[A-Za-z0-9_%+-]+)* ?[@€] ?"
              "[A-Za-z0-9-]+(?: ?[._] ?[A-Za-z0-9-]+)*(?: ?\\. ?[A-Za-z]{2,}|"
              " ENDING))(?![A-Za-z0-9-])")},
        // Softened or resized, the at-sign often reads as a G
        // (zhang.sanGexample.com): between a name in lower case and a domain
        // that begins in lower case and has a common ending, in no link.
        {Kind::Email,
         rule("(?<![A-Za-z0-9._%+/:-])(?!www\\.)([a-z0-9][a-z0-9_%+-]*(?: ?\\. ?[a-z0-9_%+-]+)*G"
              "[a-z][A-Za-z0-9-]*(?: ?[._] ?[A-Za-z0-9-]+)*(?: ?\\. ?|"
              " )ENDING)(?![A-Za-z0-9-])")},
        // A courier's number after its label (not an order's: 订单号), or in
        // its courier's own shape.
        {Kind::TrackingNumber,
         rule(
             "(?:运单号|运单编号|快递单号|物流单号|(?<!订)单号|(?i:tracking\\s*(?:number|no\\.?|#)?"
             "))"
             "\\s*[:：]?\\s*((?=[A-Z0-9 ]*\\d{6})[A-Z0-9][A-Z0-9 ]{7,24}[A-Z0-9])(?![\\dA-Za-z])")},
        {Kind::TrackingNumber,
         rule("(?<![A-Za-z0-9])((?:SF|JT|YT|JD[A-Z]{0,2}|DPK|ZTO|YD)\\d{10,15})(?![\\dA-Za-z])")},
        {Kind::AccountId,
         rule("(?:微信号|微信|(?i:wechat\\s*(?:id)?)|QQ\\S{0,2}?)SEP"
              "(?<![A-Za-z0-9_-])([A-Za-z][-_A-Za-z0-9]{5,19}|[1-9]\\d{4,10})(?![-_A-Za-z0-9])")},
        // A WeChat ID by its shape, whatever its label reads as; its
        // underscore may read as a space.
        {Kind::AccountId,
         rule("(?<![A-Za-z0-9_-])(wxid[_ ][A-Za-z0-9][-_A-Za-z0-9]{3,19})(?![-_A-Za-z0-9])")},
        {Kind::Passport,
         rule("(?:护照号码?|护照|(?i:passport\\s*(?:no\\.?|number|#)?))SEP"
              "(?<![A-Za-z0-9])([A-Z]{1,2}\\d{7,8})(?![\\dA-Za-z])")},
        // A name after its label: the label, not the reading, finds it, so a
        // misread name is covered all the same.
        {Kind::Name,
         rule("(?:收货人|收件人|寄件人|联系人|姓名|户名|开户名|持卡人|乘车人|乘机人|旅客|患者|"
              "就诊人|申请人|付款人|收款人|转账给|我是|收.人|寄.人|.货人|.件人|.款人)SEP(?:写|填)?"
              "([\\p{Han}·][\\p{Han}·A-Za-z]{0,3}?)"
              "(?=$|[^\\p{Han}·A-Za-z]|电话|手机|先生|女士|性别|地址|身份)")},
        {Kind::Name,
         rule("(?i:\\b(?:full\\s+)?name|recipient|cardholder|card\\s+holder|ship\\s+to|attn\\.?)"
              "\\s*[:：]\\s*((?-i:[A-Z][a-z'’-]+(?: [A-Z][a-z'’.-]*){0,3}))")},
        {Kind::Name, rule("(?<![A-Za-z0-9._%+-])@([\\p{Han}]{2,4}|[A-Za-z][A-Za-z0-9_]{1,19})")},
        // An address after its label, to the line's end (its numbers apart),
        // or by its shape: a city or district, then a road and its number.
        {Kind::Address,
         rule("(?:收货地址|收件地址|寄件地址|详细地址|家庭住址|联系地址|通讯地址|住址|地址|"
              "(?i:(?:shipping |billing |street |home )?address))\\s*[:：]?\\s*(\\S.*\\S)")},
        {Kind::Address,
         rule("([\\p{Han}\\d-]{0,20}?(?:省|市|区|县|镇)[\\p{Han}\\d-]{0,30}?(?:路|街|大道|巷|弄|"
              "胡同)"
              "\\s?\\d+(?:-\\d+)?\\s?号[\\p{Han}\\dA-Za-z-]{0,20})")},
    };
    return all;
}

// Field names that stand before a colon as a speaker's name does.
bool isFieldName(const QString &word)
{
    static const QStringList fields
        = QString::fromUtf8("金额 时间 日期 地址 电话 手机 备注 订单 状态 数量 价格 单价 合计 总计 "
                            "运费 姓名 性别 "
                            "邮箱 邮编 编号 单号 余额 付款 收款 说明 原因 类型 方式 名称 标题 内容 "
                            "结果 进度 温度 "
                            "天气 房间 楼层 车次 座位 航班 舱位 年龄 民族 职业 单位 部门 学校 班级 "
                            "科室 医生 诊断 "
                            "费用 税额 发票 项目 规格 颜色 尺码 商品 店铺 门店 快递 物流 网点 站点 "
                            "位置 区域 路线 "
                            "提示 注意 通知 公告 王者 安全 高铁 动车 车票 机票 门票 车牌 牌照 尾号 "
                            "账号 密码 帐号 "
                            "积分 优惠 折扣 会员 等级 卡号 银行 开户 支行 网址 链接 文件 图片 视频 "
                            "语音 温馨 华为 "
                            "小米 苹果 京东 美团 支付 钱包 时长 周期 期限 有效 生效 截止 开始 结束 "
                            "上午 下午 明天 "
                            "今天 昨天 晚上 早上 中午")
              .split(u' ');
    return fields.contains(word);
}

// A chat's speaker, as chats show it: a name of two or three characters
// that begins with a surname, then a colon, at the line's start.
std::optional<std::pair<qsizetype, qsizetype>> speakerOf(const QString &line)
{
    static const QString surnames = QString::fromUtf8(
        "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程"
        "苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝"
        "龚邵万钱严覃武戴莫孔向汤常温康施文牛樊葛邢安齐易乔伍庞颜倪庄聂章鲁岳翟殷詹申欧耿关兰焦俞"
        "左柳甘祝包宁尚符舒阮柯纪梅童凌毕单季裴霍涂成苗谷盛曲翁冉骆蓝路游辛靳管柴蒙鲍华喻祁蒲房滕"
        "屈饶解牟艾尤阳时穆农司卓古吉缪简车项连芦麦褚娄窦戚岑景党宫费卜冷晏席卫米柏宗瞿桂全佟应臧"
        "闵苟邬边卞姬师和仇栾隋商刁沙荣巫寇桑郎甄丛仲虞敖巩明佘池查麻苑迟邝");
    static const QStringList compound
        = QString::fromUtf8("欧阳 司马 上官 诸葛 东方 皇甫 尉迟 公孙 慕容 长孙 宇文 司徒 夏侯 令狐 "
                            "端木 独孤 南宫")
              .split(u' ');
    qsizetype colon = -1;
    for (qsizetype i = 2; i <= 4 && i < line.size(); ++i)
        if (QStringView(u"：:；;").contains(line[i])) {
            colon = i;
            break;
        }
    if (colon < 0)
        return std::nullopt;
    const QString name = line.left(colon);
    for (const QChar c : name)
        if (c.script() != QChar::Script_Han)
            return std::nullopt;
    const bool compoundSurname = std::any_of(
        compound.begin(), compound.end(), [&](const QString &two) { return name.startsWith(two); });
    if (!(compoundSurname || (surnames.contains(name[0]) && name.size() <= 3))
        || isFieldName(name.left(2)) || colon + 1 >= line.size())
        return std::nullopt;
    // Labels end as names never do: 流水号, 用户名, 有效期.
    static const QString labelEnds = QString::fromUtf8("号码名期址间额费数量价型式类态况率度");
    if (labelEnds.contains(name.back()))
        return std::nullopt;
    return std::pair(qsizetype(0), colon);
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
    // An address runs to the line's end: it ends before the first item in
    // it (a phone number after it), and is added last.
    QList<Match> addresses;
    for (const Rule &rule : rules()) {
        auto it = rule.expression.globalMatch(t);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (rule.kind == Kind::Address)
                addresses.append({rule.kind, match.capturedStart(1), match.capturedLength(1)});
            else if (rule.kind != Kind::Name || !isFieldName(match.captured(1).left(2)))
                add(rule.kind, match.capturedStart(1), match.capturedLength(1));
        }
    }
    if (const auto speaker = speakerOf(t))
        add(Kind::Name, speaker->first, speaker->second);
    findNumbers(t, add);
    findForeignNumbers(t, add);
    // Nor does it run into the next field's label, as it may where a line
    // is read on into the next one.
    static const QRegularExpression nextLabel(QString::fromUtf8(
        "收货人|收件人|寄件人|联系人|姓名|电话|手机|邮编|(?i:\\b(?:tel|phone|name)\\b)"));
    for (Match address : addresses) {
        for (const Match &m : found)
            if (m.start > address.start && m.start < address.start + address.length)
                address.length = m.start - address.start;
        if (const QRegularExpressionMatch label = nextLabel.match(t, address.start + 1);
            label.hasMatch() && label.capturedStart() < address.start + address.length)
            address.length = label.capturedStart() - address.start;
        while (address.length > 0 && t[address.start + address.length - 1].isSpace())
            --address.length;
        if (address.length >= 2)
            add(address.kind, address.start, address.length);
    }
    std::sort(found.begin(), found.end(),
              [](const Match &a, const Match &b) { return a.start < b.start; });
    return found;
}

bool endsInACommonEnding(const QString &text)
{
    static const QRegularExpression ending(QStringLiteral("[ .]") + commonEnding
                                           + QStringLiteral("\\s*$"));
    return text.contains(ending);
}

} // namespace patterns
