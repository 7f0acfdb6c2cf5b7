// What must be hidden, found in lines of text, and the look-alikes left alone.
#include "finder/patterns.h"

#include <QTest>

using patterns::Kind;

Q_DECLARE_METATYPE(Kind)

class PatternsTest : public QObject {
    Q_OBJECT

private slots:
    void findsWhatMustBeHidden_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("hidden");
        // clang-format off
        QTest::newRow("mobile in groups")    << "电话：138 0000 5678"           << Kind::MobileNumber     << "138 0000 5678";
        QTest::newRow("mobile with +86")     << "+86 139-1234-5678 找我"        << Kind::MobileNumber     << "+86 139-1234-5678";
        QTest::newRow("mobile bare")         << "联系18899990000"               << Kind::MobileNumber     << "18899990000";
        QTest::newRow("landline")            << "座机 010-62345678 转 8"        << Kind::Landline         << "010-62345678";
        QTest::newRow("landline in brackets")<< "(0755)87654321"                << Kind::Landline         << "(0755)87654321";
        QTest::newRow("resident ID")         << "身份证 11010519491231002X"     << Kind::IdNumber         << "11010519491231002X";
        QTest::newRow("ID, lower-case x")    << "证件号码11010519491231002x"    << Kind::IdNumber         << "11010519491231002x";
        QTest::newRow("bank card in groups") << "卡号 6222 0212 3456 7890 128"  << Kind::BankCard         << "6222 0212 3456 7890 128";
        QTest::newRow("bank card, 16")       << "6217000000000006"              << Kind::BankCard         << "6217000000000006";
        QTest::newRow("e-mail")              << "邮箱 zhang.san@mail.example.com。" << Kind::Email        << "zhang.san@mail.example.com";
        QTest::newRow("verification code")   << "您的验证码是 482913，5分钟内有效" << Kind::VerificationCode << "482913";
        QTest::newRow("dynamic password")    << "动态密码：7731"                 << Kind::VerificationCode << "7731";
        QTest::newRow("check code")          << "校验码 90210"                   << Kind::VerificationCode << "90210";
        // clang-format on
    }

    void findsWhatMustBeHidden()
    {
        QFETCH(QString, line);
        QFETCH(Kind, kind);
        QFETCH(QString, hidden);
        const QList<patterns::Match> found = patterns::find(line);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].kind, kind);
        QCOMPARE(line.mid(found[0].start, found[0].length), hidden);
    }

    void leavesLookAlikesAlone_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("order number failing Luhn") << "订单号 1234567812345678";
        QTest::newRow("18 digits, wrong check digit") << "110105194912310021";
        QTest::newRow("11 digits starting with 12") << "编号 12345678901";
        QTest::newRow("date") << "2026-12-21";
        QTest::newRow("date and time") << "2026年12月21日 13:45:08";
        QTest::newRow("time") << "13:45";
        QTest::newRow("price") << "合计 ¥1299.00";
        QTest::newRow("code word, too few digits") << "验证码 12";
    }

    void leavesLookAlikesAlone()
    {
        QFETCH(QString, line);
        QVERIFY(patterns::find(line).isEmpty());
    }

    void severalInOneLineInOrder()
    {
        const QString line = "张三 13800005678 zhang@example.com 6217000000000006";
        const QList<patterns::Match> found = patterns::find(line);
        QCOMPARE(found.size(), 3);
        QCOMPARE(found[0].kind, Kind::MobileNumber);
        QCOMPARE(found[1].kind, Kind::Email);
        QCOMPARE(found[2].kind, Kind::BankCard);
    }
};

QTEST_APPLESS_MAIN(PatternsTest)
#include "test_patterns.moc"
