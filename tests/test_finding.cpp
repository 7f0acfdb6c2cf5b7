// 自动打码 finds what a person would find, on screenshots of every kind drawn
// at test time (support/screens.cpp): at least 97 % of the secrets of each
// kind covered with every character under cells, no look-alike touched,
// nothing covered where nothing is private.
#include "finder/finder.h"
#include "support/programfixture.h"
#include "support/screens.h"

#include <QAction>
#include <QRegion>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

class FindingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void findsWhatAPersonWouldFind()
    {
        int secrets = 0, covered = 0;
        struct Counts {
            int secrets = 0, covered = 0;
        };
        std::map<redaction::Kind, Counts> ofKind;
        QStringList falseCovers;
        for (const testsupport::Screen &screen : testsupport::screens()) {
            const QString path = dir.filePath("screen.png");
            QVERIFY(screen.picture.save(path));
            QVERIFY(f.open(path));
            const QPoint onCanvas((f.canvas().width() - screen.picture.width()) / 2,
                                  (f.canvas().height() - screen.picture.height()) / 2);
            f.platform->informations.clear();
            f.command("autoRedact")->trigger();
            QVERIFY(f.waitForWork(120000));
            QCOMPARE(f.platform->errors, QStringList());
            QRegion covers;
            for (const QRect &area : f.board()->outlines())
                covers += area.translated(-onCanvas);
            bool anySecret = false;
            for (const testsupport::Written &written : screen.texts) {
                QRegion characters;
                for (const QRect &character : written.characters)
                    characters += character;
                if (!written.secret) {
                    if (covers.intersects(characters))
                        falseCovers.append(screen.name + ": " + written.text);
                    continue;
                }
                anySecret = true;
                ++secrets;
                ++ofKind[written.kind].secrets;
                const QRegion outside = characters - covers;
                if (outside.isEmpty()) {
                    ++covered;
                    ++ofKind[written.kind].covered;
                } else
                    qInfo().noquote() << screen.name << "missed" << written.text
                                      << "outside:" << outside.boundingRect();
            }
            if (!anySecret && !covers.isEmpty())
                falseCovers.append(screen.name + ": something");
            // Nor does any cover lie over nothing private (a word under an
            // address taken for more of it).
            QRegion secretCharacters;
            for (const testsupport::Written &written : screen.texts)
                for (const QRect &character : written.secret ? written.characters : QList<QRect>())
                    secretCharacters += character;
            for (const QRect &area : f.board()->outlines())
                if (anySecret && !secretCharacters.intersects(area.translated(-onCanvas)))
                    falseCovers.append(QStringLiteral("%1: the cells at %2, %3")
                                           .arg(screen.name)
                                           .arg(area.translated(-onCanvas).left())
                                           .arg(area.translated(-onCanvas).top()));
            // No screen here shows a face or an avatar: a character of its
            // text taken for one would be covered with nothing said of it.
            for (const QString &kind : {QStringLiteral("头像"), QStringLiteral("人脸")})
                if (f.platform->informations.value(0).contains(kind))
                    falseCovers.append(screen.name + ": " + kind);
            f.undo();
        }
        qInfo() << covered << "of" << secrets << "covered";
        QVERIFY2(falseCovers.isEmpty(), qPrintable("covered: " + falseCovers.join("; ")));
        // Every kind on its own: a kind the finder loses is not made up for
        // by the others.
        for (const auto &[kind, counts] : ofKind) {
            const QString said = QString("%1: %2 of %3")
                                     .arg(redaction::rowOf(kind).name)
                                     .arg(counts.covered)
                                     .arg(counts.secrets);
            qInfo().noquote() << said;
            QVERIFY2(counts.covered * 100 >= counts.secrets * 97, qPrintable(said));
        }
    }

    // Text as faint as a light theme's grey (a phone's secondary labels,
    // about #8A8A8E on white) or a washed-out photo of a screen: what is
    // found in the screen as drawn is found there as well.
    void findsFaintTextAsInTheScreenAsDrawn()
    {
        finder::Readers readers;
        // The first screen of each kind drawn light, not photographed.
        QStringList kinds = {"order page", "delivery label", "account page", "text messages"};
        for (const testsupport::Screen &screen : testsupport::screens()) {
            QImage grey = screen.picture.convertToFormat(QImage::Format_Grayscale8);
            const bool dark = grey.pixelColor(grey.width() / 2, 2).lightness() < 128;
            if (dark || screen.name.contains("photographed")
                || !kinds.removeOne(screen.name.section(',', 0, 0)))
                continue;
            const QList<redaction::Found> asDrawn = readers.findText(grey);
            for (int y = 0; y < grey.height(); ++y) {
                uchar *row = grey.scanLine(y);
                for (int x = 0; x < grey.width(); ++x)
                    row[x] = uchar(138 + row[x] * 117 / 255);
            }
            const QList<redaction::Found> faint = readers.findText(grey);
            QVERIFY(!asDrawn.isEmpty());
            for (const redaction::Found &item : asDrawn)
                QVERIFY2(std::any_of(faint.begin(), faint.end(),
                                     [&](const redaction::Found &f) {
                                         return f.kind == item.kind && f.box.intersects(item.box);
                                     }),
                         qPrintable(screen.name + ": " + item.text));
        }
        QCOMPARE(kinds, QStringList());
    }

    // An e-mail address whole at the end of a line is not read on into the
    // word that starts the line below ("…@example.org" over "Your code is
    // 739205"): nothing found lies off what is private. The screen in grey
    // as other programs make it (Rec. 709's weights), which the reading
    // follows into that word.
    void takesNoWordBelowAnAddressForMoreOfIt()
    {
        const QList<testsupport::Screen> screens = testsupport::screens();
        const auto shown = std::find_if(screens.begin(), screens.end(), [](const auto &s) {
            return s.name == "English interface, Liberation Sans 12 px";
        });
        QVERIFY(shown != screens.end());
        QImage grey(shown->picture.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x) {
                const QRgb pixel = shown->picture.pixel(x, y);
                grey.scanLine(y)[x] = uchar(std::lround(
                    0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)));
            }
        QRegion secrets;
        for (const testsupport::Written &written : shown->texts)
            for (const QRect &character : written.secret ? written.characters : QList<QRect>())
                secrets += character;
        finder::Readers readers;
        const QList<redaction::Found> found = readers.findText(grey);
        QVERIFY(!found.isEmpty());
        for (const redaction::Found &item : found)
            QVERIFY2(secrets.intersects(item.box), qPrintable(item.text));
    }

    // Where the layout runs two rows into one line (small type softened, as
    // a resized copy or a photo of the screen has it), or a bubble's last
    // line into the one above, or cuts a row in two amid its characters (a
    // phone's chat made smaller, as apps send it), each row is read whole,
    // and what it holds found; no look-alike is.
    void readsEveryRowWhole_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("soften");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("softened") << "English interface, Liberation Sans 12 px" << true << 800
                                  << QStringList{"+86 138 0000 5678", "739205"};
        // Softened, the dot in each name reads as a space: "wang fang@…", and
        // no address runs on from the end of the one above.
        QTest::newRow("softened table")
            << "contact table, Liberation Sans 13 px" << true << 1080
            << QStringList{"zhang.wei@example.com", "wang.fang@example.org",
                           "li_na-2024@mail.example.cn", "liu.yang@example.net"};
        // Its at-sign reads as "€" once softened, as "G" once made larger.
        QTest::newRow("softened chat") << "chat, AR PL UMing CN 20 px, turned 2°" << true << 1080
                                       << QStringList{"zhang.san@example.com"};
        QTest::newRow("chat made larger") << "chat, AR PL UMing CN 20 px, turned 2°" << false
                                          << 1620 << QStringList{"zhang.san@example.com"};
        // The layout cuts the card's line in two before its code; read whole,
        // "CVV" reads as "CW".
        QTest::newRow("account page made smaller")
            << "account page, WenQuanYi Micro Hei 40 px, dark" << false << 1755
            << QStringList{"123"};
        // Made larger, the second line of the address reads in English as
        // one long number, which no item takes.
        QTest::newRow("made larger") << "group chat, Noto Sans CJK SC 42 px" << false << 3510
                                     << QStringList{"浙江省杭州市西湖区", "文三路90号5幢301室"};
        // Made larger, "卡号" before the card's number reads as "#5".
        QTest::newRow("chat in JPEG made larger") << "chat, Liberation Sans 16 px, JPEG 60" << false
                                                  << 1620 << QStringList{"6222 0212 3456 7890 128"};
        // Softened, type of one width reads with spaces beside its dashes.
        QTest::newRow("softened monospace") << "e-mail client, DejaVu Sans Mono 12 px" << true
                                            << 800 << QStringList{"138-0000-5678"};
        // Made larger, its label reads as "#155" in English, its underscore
        // as a space in Chinese.
        QTest::newRow("account page made larger") << "account page, WenQuanYi Micro Hei 40 px, dark"
                                                  << false << 3510 << QStringList{"wxid_lin2026"};
        // Made larger, "寄件人" reads as "次件人".
        QTest::newRow("delivery label made larger")
            << "delivery label, WenQuanYi Micro Hei 24 px, turned 3°" << false << 1200
            << QStringList{"钱七"};
        QTest::newRow("made smaller")
            << "group chat, Noto Sans CJK SC 42 px" << false << 1280
            << QStringList{"139 12", "34 5678", "浙江省杭州市西湖区", "文三路90号5幢301室"};
    }

    void readsEveryRowWhole()
    {
        QFETCH(QString, screen);
        QFETCH(bool, soften);
        QFETCH(int, height);
        QFETCH(QStringList, secrets);
        const QList<testsupport::Screen> screens = testsupport::screens();
        const auto shown = std::find_if(screens.begin(), screens.end(),
                                        [&](const auto &s) { return s.name == screen; });
        QVERIFY(shown != screens.end());
        QImage grey = shown->picture.convertToFormat(QImage::Format_Grayscale8);
        const double scale = double(height) / grey.height();
        grey = grey.scaledToHeight(height, Qt::SmoothTransformation);
        finder::Readers readers;
        const QList<redaction::Found> found
            = readers.findText(soften ? testsupport::softened(grey) : grey);
        const auto covered = [&](const testsupport::Written &written) {
            return std::any_of(found.begin(), found.end(), [&](const redaction::Found &f) {
                return std::all_of(
                    written.characters.begin(), written.characters.end(), [&](const QRect &c) {
                        return f.box.intersects(QTransform::fromScale(scale, scale).mapRect(c));
                    });
            });
        };
        for (const testsupport::Written &written : shown->texts)
            if (!written.secret || secrets.contains(written.text))
                QVERIFY2(covered(written) == written.secret, qPrintable(written.text));
    }
};

QTEST_MAIN(FindingTest)
#include "test_finding.moc"
