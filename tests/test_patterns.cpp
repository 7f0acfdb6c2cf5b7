// What must be hidden, found in lines of text, and the look-alikes left alone.
#include "finder/patterns.h"

#include <QTest>

using patterns::Kind;

// QTest keeps each cell of a data table by its meta-type, so this lets Kind stand in a column and
// come back through QFETCH. It has to sit at global scope, outside the class, because it
// specialises a template of Qt's own.
Q_DECLARE_METATYPE(Kind)

class PatternsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with findsWhatMustBeHidden by the _data suffix and runs that test once
    // per row. A row gives a line, the kind expected and the exact piece to hide. The test asks
    // for exactly one match, so a new row must hold nothing else that could be found; lines with
    // several belong in severalInOneLineInOrder.
    void findsWhatMustBeHidden_data()
    {
        // The column names and types must agree with the QFETCH calls in the test, and every row
        // streams its values in this order.
        QTest::addColumn<QString>("line");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("hidden");
        // clang-format off
        QTest::newRow("mobile in groups")    << "电话：138 0000 5678"           << Kind::MobileNumber     << "138 0000 5678";
        QTest::newRow("mobile with +86")     << "+86 139-1234-5678 找我"        << Kind::MobileNumber     << "+86 139-1234-5678";
        QTest::newRow("mobile bare")         << "联系18899990000"               << Kind::MobileNumber     << "18899990000";
        // The extension after 转 stays outside the match.
        QTest::newRow("landline")            << "座机 010-62345678 转 8"        << Kind::Landline         << "010-62345678";
        QTest::newRow("landline in brackets")<< "(0755)87654321"                << Kind::Landline         << "(0755)87654321";
        // The last character is a check on the seventeen before it: their weighted sum is 167,
        // which leaves 2 when divided by 11, and 2 stands for X.
        QTest::newRow("resident ID")         << "身份证 11010519491231002X"     << Kind::IdNumber         << "11010519491231002X";
        QTest::newRow("ID, lower-case x")    << "证件号码11010519491231002x"    << Kind::IdNumber         << "11010519491231002x";
        // The spaces between the groups belong to the match. The nineteen digits pass Luhn with a
        // sum of 80.
        QTest::newRow("bank card in groups") << "卡号 6222 0212 3456 7890 128"  << Kind::BankCard         << "6222 0212 3456 7890 128";
        QTest::newRow("bank card, 16")       << "6217000000000006"              << Kind::BankCard         << "6217000000000006";
        // The Chinese full stop after the address is left out.
        QTest::newRow("e-mail")              << "邮箱 zhang.san@mail.example.com。" << Kind::Email        << "zhang.san@mail.example.com";
        // Two misreadings at once: an underscore within the domain and a space where the last dot
        // was.
        QTest::newRow("e-mail read softened") << "Email: liu.yang@mail_example net" << Kind::Email      << "liu.yang@mail_example net";
        QTest::newRow("a dot read as a space") << "发到我邮箱zhang san@example .com吧" << Kind::Email    << "zhang san@example .com";
        // The space in "zhang san" counts as a lost dot, yet the capitals before it must not be
        // drawn in as one more part of the address.
        QTest::newRow("after a word")        << "RMRBM zhang san@example.com B" << Kind::Email          << "zhang san@example.com";
        QTest::newRow("the at-sign read as €") << "RPREEAL zhang.san€example.com" << Kind::Email      << "zhang.san€example.com";
        // Here a letter stands for the at-sign, so nothing but the shape around the G tells an
        // address from a word. The PayGate.com and bigGame.com rows among the look-alikes hold the
        // other side of this rule.
        QTest::newRow("the at-sign read as G") << "发到我邮箱zhang.sanGexample.com吧" << Kind::Email   << "zhang.sanGexample.com";
        QTest::newRow("as G, the domain misread") << "RENE chen.jingGexampLe.com IB" << Kind::Email     << "chen.jingGexampLe.com";
        QTest::newRow("after a column")      << "王芳\twang fang@example.org"  << Kind::Email           << "wang fang@example.org";
        // "at help@" has the same shape as "wang fang@" in the row above, but "at" is an ordinary
        // word and must stay visible.
        QTest::newRow("after words before addresses") << "Contact us at help@example.com" << Kind::Email << "help@example.com";
        QTest::newRow("after an e-mail's label") << "or e-mail sales@example.com" << Kind::Email         << "sales@example.com";
        // Only the code is hidden; the 5 of the five minutes after it is no second match.
        QTest::newRow("verification code")   << "您的验证码是 482913，5分钟内有效" << Kind::VerificationCode << "482913";
        QTest::newRow("dynamic password")    << "动态密码：7731"                 << Kind::VerificationCode << "7731";
        QTest::newRow("check code")          << "校验码 90210"                   << Kind::VerificationCode << "90210";
        // Every grouping the README lists.
        QTest::newRow("full-width digits")   << "手机：１３８００００５６７８"      << Kind::MobileNumber     << "１３８００００５６７８";
        QTest::newRow("0086")                << "0086 138 0000 5678"            << Kind::MobileNumber     << "0086 138 0000 5678";
        // The country code belongs to the match, while the word and the space before it do not.
        QTest::newRow("0086 read after a word") << "SHA: Ht 0086 13912345678"   << Kind::MobileNumber     << "0086 13912345678";
        QTest::newRow("spaces beside dashes") << "FR 138 -0000-5678."           << Kind::MobileNumber     << "138 -0000-5678";
        QTest::newRow("and after +86")       << "+86 -186- 1234-5678"           << Kind::MobileNumber     << "+86 -186- 1234-5678";
        // A dash with spaces may join groups, as in the rows above, but here the eleven digits are
        // already complete, so the 2026 must not be added.
        QTest::newRow("a number read after") << "手机 13800005678 - 2026"       << Kind::MobileNumber     << "13800005678";
        QTest::newRow("a dash read twice")   << "电话: 0571--86214901"          << Kind::Landline         << "0571--86214901";
        QTest::newRow("a dash read thrice")  << "紧急联系人电话: 0571---86214901" << Kind::Landline       << "0571---86214901";
        QTest::newRow("dots between groups") << "138.0000.5678"                 << Kind::MobileNumber     << "138.0000.5678";
        // After +86 the area code 010 loses its leading zero, so the number has to be known as a
        // landline without it.
        QTest::newRow("+86 landline")        << "+86 10 6234 5678"              << Kind::Landline         << "+86 10 6234 5678";
        QTest::newRow("ID in groups 6-8-4")  << "110105 19491231 002X"          << Kind::IdNumber         << "110105 19491231 002X";
        // The tab ends the number; the digits of the date beyond it must not join it.
        QTest::newRow("number before a tab") << "13800005678\t2026-12-21"       << Kind::MobileNumber     << "13800005678";
        // The stray 5 is only a space away from the card. Taken along, it would make twenty digits
        // with a Luhn sum of 81, and the card would no longer check.
        QTest::newRow("a digit read before") << "#5 6222 0212 3456 7890 128"     << Kind::BankCard         << "6222 0212 3456 7890 128";
        // Other countries' numbers.
        QTest::newRow("+1")                  << "Call +1 (415) 555-0132 today"  << Kind::ForeignNumber    << "+1 (415) 555-0132";
        QTest::newRow("+852")                << "香港 +852 9123 4567"            << Kind::ForeignNumber    << "+852 9123 4567";
        QTest::newRow("+44")                 << "UK office: +44 20 7946 0958"   << Kind::ForeignNumber    << "+44 20 7946 0958";
        // Codes as people write them in English.
        QTest::newRow("Your code is")        << "Your code is 739104"           << Kind::VerificationCode << "739104";
        QTest::newRow("Your code:")          << "Your code: 604218"             << Kind::VerificationCode << "604218";
        QTest::newRow("code in groups")      << "Verification code: 58 21 47"   << Kind::VerificationCode << "58 21 47";
        QTest::newRow("OTP")                 << "OTP 8812 is valid for 5 min"   << Kind::VerificationCode << "8812";
        // Names after their labels, misread or not, and a chat's speaker.
        QTest::newRow("收件人")               << "收件人：刘洋"                   << Kind::Name             << "刘洋";
        // The title 先生 after the name is not part of it.
        QTest::newRow("name then 先生")        << "联系人 王建国先生"              << Kind::Name             << "王建国";
        // 欧阳 is a surname of two characters, so the whole name runs to four.
        QTest::newRow("compound surname")    << "持卡人：欧阳娜娜"               << Kind::Name             << "欧阳娜娜";
        QTest::newRow("misread name")        << "收货人：劉羊"                   << Kind::Name             << "劉羊";
        QTest::newRow("name read with a letter") << "收款人:李I"                 << Kind::Name             << "李I";
        // One character of the label is wrong, 区 for 款, and the name after it must still be found.
        QTest::newRow("misread label")       << "收区人:李四"                    << Kind::Name             << "李四";
        QTest::newRow("寄件人 misread")        << "次件人:钱七"                    << Kind::Name             << "钱七";
        QTest::newRow("label read as QQS")   << "QQS: 2845103927"               << Kind::AccountId        << "2845103927";
        QTest::newRow("semicolon for colon") << "护照号码; E12345678"            << Kind::Passport         << "E12345678";
        QTest::newRow("转账给")               << "转账给 陈静"                    << Kind::Name             << "陈静";
        QTest::newRow("speaker")             << "王芳：好的，明天见"             << Kind::Name             << "王芳";
        QTest::newRow("speaker, colon misread") << "李强；下午三点到"            << Kind::Name             << "李强";
        // No colon here: the verb 写 stands between the label and the name and is not hidden.
        QTest::newRow("name to be written")  << "对，收件人写陈静"               << Kind::Name             << "陈静";
        QTest::newRow("mention")             << "@李明 你看一下"                 << Kind::Name             << "李明";
        QTest::newRow("English name")        << "Name: John Smith"              << Kind::Name             << "John Smith";
        QTest::newRow("recipient")           << "Recipient: Mary Ann Lee"       << Kind::Name             << "Mary Ann Lee";
        // Addresses after their labels and by their shape.
        QTest::newRow("收货地址")             << "收货地址：浙江省杭州市西湖区文三路 90 号 2 单元 301 室" << Kind::Address << "浙江省杭州市西湖区文三路 90 号 2 单元 301 室";
        // Without a label to mark the start, the match takes in the whole line, 寄到 included.
        QTest::newRow("address by shape")    << "寄到北京市朝阳区建国路88号SOHO现代城" << Kind::Address     << "寄到北京市朝阳区建国路88号SOHO现代城";
        QTest::newRow("English address")     << "Address: 1 Infinite Loop, Cupertino, CA" << Kind::Address << "1 Infinite Loop, Cupertino, CA";
        // Tracking numbers, accounts, passports, a card's CVV and expiry.
        QTest::newRow("运单号")               << "运单号：SF1234567890123"        << Kind::TrackingNumber   << "SF1234567890123";
        QTest::newRow("by courier shape")    << "顺丰 SF1402938475612 已签收"    << Kind::TrackingNumber   << "SF1402938475612";
        QTest::newRow("快递单号 digits")       << "快递单号 773012345678901"       << Kind::TrackingNumber   << "773012345678901";
        QTest::newRow("Tracking number")     << "Tracking number: 1Z999AA10123456784" << Kind::TrackingNumber << "1Z999AA10123456784";
        QTest::newRow("微信号")               << "微信号：wxid_zhang2026"         << Kind::AccountId        << "wxid_zhang2026";
        // No label says what this is; the wxid_ at the front has to be enough.
        QTest::newRow("WeChat ID by its shape") << "#155: wxid_lin2026"        << Kind::AccountId        << "wxid_lin2026";
        QTest::newRow("its underscore a space") << "微信号: wxid lin2026"       << Kind::AccountId        << "wxid lin2026";
        QTest::newRow("QQ号")                 << "QQ号 2845103927"                << Kind::AccountId        << "2845103927";
        QTest::newRow("护照号")               << "护照号码：E12345678"            << Kind::Passport         << "E12345678";
        QTest::newRow("Passport No.")        << "Passport No. G87654321"        << Kind::Passport         << "G87654321";
        QTest::newRow("CVV")                 << "CVV 123"                       << Kind::CardSecurity     << "123";
        // The label's two Vs have run together into a W, and the three digits must still count as
        // the card's code.
        QTest::newRow("CVV read as CW")      << "{BFA-E CW 123"                 << Kind::CardSecurity     << "123";
        QTest::newRow("安全码")               << "安全码：4821"                   << Kind::CardSecurity     << "4821";
        QTest::newRow("expiry")              << "有效期 08/29"                   << Kind::CardSecurity     << "08/29";
        QTest::newRow("Valid thru")          << "VALID THRU 12/2030"            << Kind::CardSecurity     << "12/2030";
        // clang-format on
    }

    // Runs once per row above and checks the number of matches, the kind and the exact extent.
    void findsWhatMustBeHidden()
    {
        QFETCH(QString, line);
        QFETCH(Kind, kind);
        QFETCH(QString, hidden);
        const QList<patterns::Match> found = patterns::find(line);
        // This comes first because a failed QCOMPARE returns from the test, so found[0] below is
        // never read from an empty list.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].kind, kind);
        QCOMPARE(line.mid(found[0].start, found[0].length), hidden);
    }

    // Rows for leavesLookAlikesAlone, each close to something the finder does hide. Together with
    // the rows above they fix both sides of a rule: one loosened to catch another misreading
    // should fail here if it goes too far.
    void leavesLookAlikesAlone_data()
    {
        QTest::addColumn<QString>("line");
        // Sixteen digits, as long as a card number, but the Luhn sum is 68 and not a multiple of
        // ten.
        QTest::newRow("order number failing Luhn") << "订单号 1234567812345678";
        // The same seventeen digits as the resident ID above, which call for X at the end and not
        // 1.
        QTest::newRow("18 digits, wrong check digit") << "110105194912310021";
        QTest::newRow("11 digits starting with 12") << "编号 12345678901";
        QTest::newRow("date") << "2026-12-21";
        QTest::newRow("date and time") << "2026年12月21日 13:45:08";
        QTest::newRow("time") << "13:45";
        QTest::newRow("price") << "合计 ¥1299.00";
        QTest::newRow("code word, too few digits") << "验证码 12";
        QTest::newRow("masked mobile") << "手机 138****8000";
        // Without the C, the eleven digits would read as a three-digit area code and an
        // eight-digit landline.
        QTest::newRow("a serial") << "序列号 C02714974719";
        QTest::newRow("a zip code") << "Zip code 94103";
        // A space may stand for a dot in a domain, as in "mail_example net" above, so "home now"
        // comes close to being one.
        QTest::newRow("an at-sign in a sentence") << "meet me@home now";
        QTest::newRow("a G in a brand's domain") << "Visit PayGate.com today";
        QTest::newRow("a G in a link") << "www.bigGame.com and https://myGov.cn/apply";
        // Words that begin with a surname's character, and places.
        QTest::newRow("王者荣耀") << "王者荣耀：新赛季开启";
        QTest::newRow("黄金周") << "黄金周出行提示";
        QTest::newRow("何必呢") << "何必呢";
        QTest::newRow("高铁") << "高铁：G101 08:00 北京南";
        QTest::newRow("a field, not a speaker") << "金额：¥1299.00";
        QTest::newRow("weather") << "北京今天晴，最高 12°C";
        QTest::newRow("a shop") << "星巴克（国贸店）";
        QTest::newRow("a street without a number") << "沿着长安街一直走";
        // Eighteen digits, the length of a resident ID, but the weighted sum of 235 leaves 4,
        // which calls for an 8 at the end, not a 4.
        QTest::newRow("an order number") << "订单号：202612211345081234";
        // The label for a contact is there, but what follows asks the reader to fill it in and is
        // no name.
        QTest::newRow("a label with no name") << "联系人电话：请填写";
        QTest::newRow("WeChat Pay") << "微信支付 ¥25.00";
        QTest::newRow("a serial's label, read short") << "易流水号: 20261221093015123456";
        QTest::newRow("a serial's label") << "交易流水号：20261221093015123456";
    }

    // No match of any kind may come back, not just none of the kind the row resembles.
    void leavesLookAlikesAlone()
    {
        QFETCH(QString, line);
        QVERIFY(patterns::find(line).isEmpty());
    }

    // Lines with several matches, which the tables above cannot express. The checks go by index,
    // so they also fix that matches come back in the order they stand in the line.
    void severalInOneLineInOrder()
    {
        // Two numbers side by side, each whole.
        const QList<patterns::Match> two = patterns::find("13800005678 13900006789");
        // A space may also part the groups of one number, so the 22 digits must be split after the
        // eleventh rather than read as one run.
        QCOMPARE(two.size(), 2);
        QCOMPARE(two[0].kind, Kind::MobileNumber);
        QCOMPARE(two[1].kind, Kind::MobileNumber);
        // An address stops before the phone number after it.
        const QString label = "地址：上海市浦东新区世纪大道100号 13800005678";
        const QList<patterns::Match> both = patterns::find(label);
        QCOMPARE(both.size(), 2);
        QCOMPARE(both[0].kind, Kind::Address);
        QCOMPARE(label.mid(both[0].start, both[0].length), QString("上海市浦东新区世纪大道100号"));
        QCOMPARE(both[1].kind, Kind::MobileNumber);
        // Nor does it run into the next line's label, read on into it.
        const QString wrapped = "地址：北京市海淀区中关村大街1号寄件人：钱七";
        const QList<patterns::Match> parts = patterns::find(wrapped);
        // No space or mark parts 1号 from 寄件人, so the label itself has to end the address and still
        // introduce the name after it.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(wrapped.mid(parts[0].start, parts[0].length),
                 QString("北京市海淀区中关村大街1号"));
        QCOMPARE(wrapped.mid(parts[1].start, parts[1].length), QString("钱七"));
        // An expiry beside a card's security code, its label misread, and
        // the code's label too.
        const QString misread = "{BFA-E CW 123 #xUHA 08/29";
        QCOMPARE(patterns::find(misread).size(), 2);
        const QString card = "CVV 123  4RBR 08/29";
        const QList<patterns::Match> checks = patterns::find(card);
        // Neither 4RBR nor the earlier #xUHA is a readable label, so the expiry has to be known by
        // its own shape and the security code beside it.
        QCOMPARE(checks.size(), 2);
        QCOMPARE(card.mid(checks[1].start, checks[1].length), QString("08/29"));
        QCOMPARE(checks[1].kind, Kind::CardSecurity);
        // A name runs into the number after it, as Chinese reads them.
        const QString name = "收货人:;王小明+86 138 0000 5678";
        const QList<patterns::Match> named = patterns::find(name);
        // The label is followed by both a colon and a semicolon, which stay out of the name, and
        // the name ends at the plus sign.
        QCOMPARE(named.size(), 2);
        QCOMPARE(name.mid(named[0].start, named[0].length), QString("王小明"));
        QCOMPARE(named[1].kind, Kind::MobileNumber);

        const QString line = "张三 13800005678 zhang@example.com 6217000000000006";
        const QList<patterns::Match> found = patterns::find(line);
        // Three and not four: 张三 has no label, colon or at-sign beside it, so it is not taken for
        // a name.
        QCOMPARE(found.size(), 3);
        QCOMPARE(found[0].kind, Kind::MobileNumber);
        QCOMPARE(found[1].kind, Kind::Email);
        QCOMPARE(found[2].kind, Kind::BankCard);
    }
};

// No application object is created, as these tests work on strings alone.
QTEST_APPLESS_MAIN(PatternsTest)
#include "test_patterns.moc"
