// 自动打码 on chat pictures drawn at test time with the Noto CJK fonts: what
// it finds and covers, what it leaves alone, and what it says.
#include "app/handlers.h"
#include "finder/finder.h"
#include "support/chatpicture.h"
#include "support/programfixture.h"

#include <QAction>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The test only asks whether `secret` is empty; its text is never compared. `kind` groups the
// counts of hits and misses, so look-alikes leave it empty.
struct Sample {
    QString text;
    QString secret; // empty: a look-alike, to be left alone
    QString kind = {};
};

// Sensitive items and look-alikes, each in a message of its own.
const QList<Sample> samples = {
    {"我的手机 13800005678，找我", "13800005678", "mobile"},
    {"新号码 159-1234-5678", "159-1234-5678", "mobile"},
    {"+86 186 1234 5678 联系人", "+86 186 1234 5678", "mobile"},
    {"验证码：482913，5分钟有效", "482913", "code"},
    {"您的动态码 660217", "660217", "code"},
    {"校验码是 7351", "7351", "code"},
    {"卡号 6222 0212 3456 7890 128", "6222 0212 3456 7890 128", "card"},
    {"尾号卡 6217000000000006", "6217000000000006", "card"},
    {"收款 6222021234567890128", "6222021234567890128", "card"},
    {"邮箱 zhang.san@example.com", "zhang.san@example.com", "email"},
    {"发到 li.si@mail.example.cn 吧", "li.si@mail.example.cn", "email"},
    {"wang@example.org", "wang@example.org", "email"},
    {"身份证 11010519491231002X", "11010519491231002X", "id"},
    {"证件 440304199001011233", "440304199001011233", "id"},
    {"320102198511234562 是我的", "320102198511234562", "id"},
    {"订单 1234567812345678", {}},
    {"编号 110105194912310021", {}},
    {"工号 12345678901", {}},
    {"2026-12-21 13:45", {}},
};

// One message as drawn: `chats` leaves `rect` empty at first and fills it once the picture's
// layout is known.
struct Placed {
    QRect rect;
    Sample sample;
    int pixelSize;
};

// A picture with just the messages that fitted on it, their rectangles in that picture's
// coordinates.
struct Drawn {
    QImage picture;
    QList<Placed> messages;
};

// Chats of the given screen size holding every sample at each text size,
// as many pictures as that takes.
QList<Drawn> chats(QSize screen)
{
    QList<testsupport::Message> messages;
    QList<Placed> placed;
    // Both lists grow in step, so index i means the same message in each. The 19 samples at 4
    // sizes make 76 entries.
    for (const Sample &sample : samples)
        for (const int size : {14, 16, 20, 45}) {
            messages.append({sample.text, size});
            placed.append({{}, sample, size});
        }
    QList<Drawn> drawn;
    // Each round draws what is left, and `where` tells how many messages found room. The loop ends
    // only because every picture takes at least one message.
    while (!messages.isEmpty()) {
        QList<QRect> where;
        drawn.append({testsupport::chatPicture(screen, messages, &where), {}});
        for (qsizetype i = 0; i < where.size(); ++i) {
            drawn.last().messages.append(placed[i]);
            drawn.last().messages.last().rect = where[i];
        }
        // Taking the same number off the front of both lists keeps them aligned for the next
        // picture.
        messages.remove(0, where.size());
        placed.remove(0, where.size());
    }
    return drawn;
}

// One picture of a few samples at one size.
QImage chatAt(int size)
{
    QList<testsupport::Message> messages;
    // The first six samples are three mobile numbers and three codes, so a run on this picture has
    // something to find.
    for (const Sample &sample : samples.mid(0, 6))
        messages.append({sample.text, size});
    return testsupport::chatPicture({1080, 2340}, messages);
}

} // namespace

class RedactionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

    // Saves as PNG, which is lossless, so the program loads the very pixels that were drawn. Each
    // call overwrites the same file.
    void open(const QImage &picture)
    {
        const QString path = dir.filePath("chat.png");
        QVERIFY(picture.save(path));
        QVERIFY(f.open(path));
    }
    // Runs 自动打码 from the menu and waits for it.
    void run()
    {
        f.command("autoRedact")->trigger();
        QVERIFY(f.waitForWork(120000));
    }

private slots:
    // Qt Test calls this before every test function and every data row, so messages and history
    // from one never reach the next.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void coversWhatMustBeHiddenAndLeavesLookAlikes_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("desktop chats") << QSize(1920, 1080);
        QTest::newRow("phone chats") << QSize(1080, 2340);
    }

    void coversWhatMustBeHiddenAndLeavesLookAlikes()
    {
        QFETCH(QSize, screen);
        QMap<QString, int> secrets, found;
        for (const Drawn &chat : chats(screen)) {
            // One program goes through all chats of a row, so old messages are dropped here for
            // the count of exactly one below to hold.
            f.platform->informations.clear();
            open(chat.picture);
            // Taken after opening and before the run, this is the reference for finding covers and
            // for checking the undo.
            const QImage before = f.canvas();
            run();
            QList<Placed> covered;
            for (const Placed &message : chat.messages) {
                // Any differing pixel inside the message's rectangle counts as covered. The
                // rectangle is used on the canvas without an offset, so the picture must lie at
                // the canvas's top left corner.
                const bool changed = f.canvas().copy(message.rect) != before.copy(message.rect);
                if (message.sample.secret.isEmpty()) {
                    // Look-alikes get no tolerance: a single changed one fails the test, while a
                    // missed secret is only logged and counted.
                    QVERIFY2(!changed, qPrintable(message.sample.text));
                    continue;
                }
                ++secrets[message.sample.kind];
                if (changed) {
                    covered.append(message);
                    ++found[message.sample.kind];
                } else {
                    qInfo() << "not found:" << message.sample.text << message.pixelSize << "px";
                }
            }

            // Read again as well as it can be, doubled and in grey: nothing
            // covered is left, however large its characters.
            QImage doubled = f.canvas().convertToFormat(QImage::Format_Grayscale8);
            // Doubling turns 14 px text into 28 px. Boxes found here are in doubled coordinates,
            // so a centre at (400, 260) is halved to (200, 130) before it is compared with the
            // messages.
            doubled = doubled.scaled(doubled.size() * 2);
            for (const finder::Found &again : finder::Readers().findText(doubled)) {
                const QPoint at = again.box.center() / 2;
                // Only covered messages are checked, since missed ones are still legible. The 5 px
                // margin also catches text read at a message's edge.
                for (const Placed &message : covered)
                    QVERIFY2(!message.rect.adjusted(-5, -5, 5, 5).contains(at),
                             qPrintable(again.text));
            }

            // What was covered is said by kind, with what is not looked for.
            QCOMPARE(f.platform->informations.size(), 1);
            const QString said = f.platform->informations[0];
            // The comparison works both ways: the opening words must be there when something was
            // covered and must be missing when nothing was.
            QVERIFY2(said.startsWith("自动打码已遮盖：") == !covered.isEmpty(), qPrintable(said));
            QVERIFY(said.contains("不查找没有标签的姓名和手写的字"));
            QVERIFY(!said.contains("仍能看清"));

            // One undo gives the picture back exactly.
            if (!covered.isEmpty()) {
                // All covers of a run form one step of the history, however many messages they
                // hide.
                f.undo();
                QCOMPARE(f.canvas(), before);
            }
        }
        // At least nine in ten of each kind must be found. Three samples at four sizes give 12 per
        // kind, so 11 pass (110 >= 108) and 10 fail (100 < 108).
        for (const QString &kind : secrets.keys())
            QVERIFY2(
                found[kind] * 10 >= secrets[kind] * 9,
                qPrintable(QString("%1: %2 of %3").arg(kind).arg(found[kind]).arg(secrets[kind])));
    }

    void coversAQrCode()
    {
        // Needs the `qrencode` program on PATH; if it cannot be started, the exit code is not 0
        // and the test fails here.
        const QString qr = dir.filePath("qr.png");
        QCOMPARE(
            QProcess::execute("qrencode", {"-s", "8", "-o", qr, "https://pay.example/0123456789"}),
            0);
        QImage picture(800, 800, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so the picture is no longer
        // being painted on when it is saved.
        QPainter(&picture).drawImage(200, 200, QImage(qr));
        open(picture);
        const QImage before = f.canvas();
        run();
        QVERIFY(f.canvas() != before);
        QVERIFY2(f.platform->informations.value(0).contains("二维码"),
                 qPrintable(f.platform->informations.value(0)));
    }

    void nothingFoundSaysSo()
    {
        run(); // the sample card's name and number are drawn, not typed: fine either way
        // Exactly one message of either sort is accepted, an information or an error.
        QCOMPARE(f.platform->informations.size() + f.platform->errors.size(), 1);
        QImage blank(900, 600, QImage::Format_RGB32);
        blank.fill(Qt::white);
        open(blank);
        // The first run may have left an information, which `value(0)` below would otherwise pick
        // up.
        f.platform->informations.clear();
        run();
        QVERIFY(f.platform->informations.value(0).contains("没有找到"));
    }

    void escapeDuringARunChangesNothing()
    {
        open(chatAt(20));
        const QImage before = f.canvas();
        f.command("autoRedact")->trigger();
        // Escape is sent straight after the trigger, without waiting for the work, so that it
        // meets a run still under way.
        QTest::keyClick(&f.window(), Qt::Key_Escape);
        QVERIFY(f.waitForWork(60000));
        QCOMPARE(f.canvas(), before);
        QVERIFY(f.platform->informations.isEmpty());
        // The one step is the opened picture; a cancelled run adds none.
        QCOMPARE(f.program->design.steps(), 1);
    }

    void withoutLanguageDataItSaysSoAndChangesNothing()
    {
        QTemporaryDir empty;
        // Tesseract looks for its language data where this variable points, here an empty
        // directory.
        qputenv("TESSDATA_PREFIX", empty.path().toUtf8());
        // A failing check returns from the function early; the guard still unsets the variable
        // then, so later tests find their language data.
        auto restore = qScopeGuard([] { qunsetenv("TESSDATA_PREFIX"); });
        open(chatAt(20));
        const QImage before = f.canvas();
        run();
        QCOMPARE(f.canvas(), before);
        QCOMPARE(f.platform->errors.size(), 1);
        QVERIFY(f.platform->errors[0].contains("语言数据"));
    }
};

QTEST_MAIN(RedactionTest)
#include "test_redaction.moc"
