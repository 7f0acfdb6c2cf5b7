// What 自动打码 covers can no longer be read or scanned: QR codes of every
// module size, a bar code end to end, text of any size, a whole e-mail
// address. Its step keeps only its covers, the same picture gets the same
// covers every time, and the board outlines them for review.
#include "app/handlers.h"
#include "finder/finder.h"
#include "support/chatpicture.h"
#include "support/programfixture.h"
#include "support/reference.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The text drawn, where, and its characters' places.
struct Drawn {
    QString text;
    QRect rect;
    QList<QRect> characters;
};

// Draws the text at `at` (its top-left) in Noto Sans CJK of that size.
Drawn drawText(QImage &picture, const QString &text, QPoint at, int pixelSize)
{
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(pixelSize);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(QColor(25, 25, 25));
    const QFontMetrics metrics(font);
    const QRect rect(at, QSize(metrics.horizontalAdvance(text), metrics.height()));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    Drawn drawn{text, rect, {}};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int left = metrics.horizontalAdvance(text.left(i));
        const int right = metrics.horizontalAdvance(text.left(i + 1));
        drawn.characters.append(QRect(at.x() + left, at.y(), right - left, rect.height()));
    }
    return drawn;
}

// The rows and columns of the rectangle that hold ink: the text's own height.
QRect inkIn(const QImage &picture, QRect rect)
{
    QRect ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The shortest run of one colour, along rows and columns, that lies wholly
// inside the rectangle: at least the cells' size where it is covered.
int shortestRunInside(const QImage &picture, QRect rect)
{
    int shortest = std::max(rect.width(), rect.height());
    const auto runs = [&](int lines, int length, auto pixel) {
        for (int line = 0; line < lines; ++line) {
            int start = 0;
            for (int i = 1; i <= length; ++i) {
                if (i < length && pixel(line, i) == pixel(line, start))
                    continue;
                if (start > 0 && i < length) // touches neither end
                    shortest = std::min(shortest, i - start);
                start = i;
            }
        }
    };
    runs(rect.height(), rect.width(),
         [&](int y, int x) { return picture.pixel(rect.left() + x, rect.top() + y); });
    runs(rect.width(), rect.height(),
         [&](int x, int y) { return picture.pixel(rect.left() + x, rect.top() + y); });
    return shortest;
}

} // namespace

class CoversTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

    void open(const QImage &picture)
    {
        const QString path = dir.filePath("picture.png");
        QVERIFY(picture.save(path));
        QVERIFY(f.open(path));
    }
    void run()
    {
        f.platform->informations.clear();
        f.command("autoRedact")->trigger();
        QVERIFY(f.waitForWork(120000));
        QCOMPARE(f.platform->errors, QStringList());
    }
    // Whether zbarimg reads a code in the picture, at one, two or three
    // times its size.
    bool codeScannedIn(const QImage &picture)
    {
        for (const int times : {1, 2, 3}) {
            const QString path = dir.filePath(QStringLiteral("scan-%1.png").arg(times));
            picture.scaled(picture.size() * times).save(path);
            QProcess zbarimg;
            zbarimg.setStandardOutputFile(QProcess::nullDevice());
            zbarimg.start("zbarimg", {"-q", path});
            if (zbarimg.waitForFinished(60000) && zbarimg.exitCode() == 0)
                return true;
        }
        return false;
    }
    QImage made(const QString &program, const QStringList &arguments)
    {
        const QString path = dir.filePath("made.png");
        QFile::remove(path);
        if (QProcess::execute(program, arguments + QStringList{"-o", path}) != 0)
            return {};
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void codesCannotBeScannedAfterwards()
    {
        QImage sheet(1920, 1080, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        int x = 20;
        for (const int module : {3, 4, 6, 8, 12, 16}) {
            const QImage qr = made("qrencode",
                                   {"-s", QString::number(module),
                                    QStringLiteral("https://pay.example/%1").arg(module)});
            QVERIFY(!qr.isNull());
            painter.drawImage(x, 20, qr);
            x += qr.width() + 10;
        }
        QVERIFY(x < sheet.width());
        const QImage bars
            = made("zint", {"-b", "20", "--scale=2", "--height=50", "-d", "0123456789"});
        QVERIFY(!bars.isNull());
        const QRect barCode(QPoint(300, 700), bars.size());
        painter.drawImage(barCode.topLeft(), bars);
        painter.end();
        QVERIFY(codeScannedIn(sheet));
        open(sheet);

        run();
        QVERIFY2(!codeScannedIn(f.canvas()), "a code still scans");
        QVERIFY(f.platform->informations.value(0).contains("二维码或条形码 7 处"));
        // The bars are changed from one end to the other, row by row.
        const QRect ink = inkIn(sheet, barCode.adjusted(0, 0, 0, -bars.height() / 4));
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            const QRect row(ink.left(), y, ink.width(), 1);
            QVERIFY2(f.canvas().copy(row) != sheet.copy(row), qPrintable(QString::number(y)));
        }
    }

    // A phone number at 46 pixels is under cells as tall as its digits.
    void largeTextIsCoveredByCellsAsTallAsItsCharacters()
    {
        QImage picture(1080, 600, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const Drawn number = drawText(picture, "手机 13912345678", {40, 200}, 46);
        const QRect digits = inkIn(picture, number.characters[3].united(number.characters.last()));
        open(picture);
        run();
        const QRect covered
            = QRect(QPoint(number.characters[3].left(), digits.top()), digits.bottomRight());
        const int cell = shortestRunInside(f.canvas(), covered);
        QVERIFY2(cell >= digits.height(),
                 qPrintable(QString("%1 against %2").arg(cell).arg(digits.height())));
        const QImage region = f.canvas()
                                  .copy(number.rect.adjusted(-60, -60, 60, 60))
                                  .convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(finder::Readers().findText(region).isEmpty());
        QVERIFY(f.platform->informations.value(0).contains("手机号 1 处"));
    }

    // Shift and a drag cover what they frame on a phone screenshot at 3 ×:
    // a 45-pixel number and a name, each under cells that leave nothing to
    // read; nothing outside the rectangle changes, and one undo gives it back.
    // A plain drag is still the brush's stroke.
    void aCoverDrawnByHandHidesForReal()
    {
        QImage picture(1080, 600, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const Drawn number = drawText(picture, "139 1234 5678", {60, 120}, 45);
        const Drawn name = drawText(picture, "刘洋", {60, 320}, 45);
        open(picture);
        const QImage before = f.canvas();
        const QRect framed = number.rect.united(name.rect).adjusted(-10, -10, 10, 10);
        f.drag(framed, Qt::ShiftModifier);
        QVERIFY(f.waitForWork(60000));
        QVERIFY(f.platform->errors.isEmpty());
        QCOMPARE(f.program->design.steps(), 2); // the picture, then the cover
        QCOMPARE(f.board()->outlines(), QList<QRect>{framed});
        // Nothing of either can be read.
        const QImage covered = f.canvas().copy(framed.adjusted(-40, -40, 40, 40));
        const QList<redaction::Found> read
            = finder::Readers().findText(covered.convertToFormat(QImage::Format_Grayscale8));
        QVERIFY2(read.isEmpty(), qPrintable(read.value(0).text));
        for (const Drawn &text : {number, name}) {
            const QRect ink = inkIn(picture, text.rect);
            QVERIFY2(shortestRunInside(f.canvas(), ink) * 2 >= ink.height(), qPrintable(text.text));
        }
        // Outside the rectangle, nothing changed.
        QVERIFY(testsupport::sameOutside(f.canvas(), before, framed));
        f.undo();
        QCOMPARE(f.canvas(), before);

        // Without Shift, the brush's stroke.
        const QRect stroke(QPoint(200, 130), QPoint(200, 130));
        f.drag(stroke);
        QCOMPARE(f.canvas(), testsupport::brushReference(before, stroke.topLeft(), 5, 5));
    }

    void everyCharacterOfAnEmailAddressIsChanged()
    {
        QImage picture(1080, 600, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const Drawn mail = drawText(picture, "邮箱 xiaomei.99@example.com.cn", {40, 200}, 16);
        open(picture);
        run();
        for (qsizetype i = 3; i < mail.text.size(); ++i)
            QVERIFY2(f.canvas().copy(mail.characters[i]) != picture.copy(mail.characters[i]),
                     qPrintable(mail.text.mid(i, 1)));
    }

    // A number that a narrow column breaks over two lines is found whole:
    // both parts covered, counted once.
    void aWrappedNumberIsCoveredAndCountedOnce()
    {
        QImage picture(900, 400, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const Drawn upper = drawText(picture, "我换了新号码 139 12", {60, 100}, 30);
        const Drawn lower = drawText(picture, "34 5678，到了打给我", {60, 146}, 30);
        open(picture);
        run();
        QVERIFY2(f.platform->informations.value(0).contains("手机号 1 处"),
                 qPrintable(f.platform->informations.value(0)));
        const QImage result = f.canvas().copy(f.program->design.pictureArea());
        for (const auto &[drawn, from, to] : {std::tuple(upper, 7, 13), std::tuple(lower, 0, 7)})
            for (qsizetype i = from; i < to; ++i)
                if (!drawn.text[i].isSpace())
                    QVERIFY2(result.copy(drawn.characters[i]) != picture.copy(drawn.characters[i]),
                             qPrintable(drawn.text.mid(i, 1)));
        QCOMPARE(result.copy(lower.characters[12]), picture.copy(lower.characters[12]));
    }

    // The run keeps only what it covered, not the rectangle around its
    // covers: the presses before it stay undoable.
    void aRunOverAWidePictureKeepsTheHistory()
    {
        QImage picture(8400, 700, QImage::Format_RGB32);
        picture.fill(QColor(236, 238, 240));
        drawText(picture, "手机 13800005678", {100, 300}, 20);
        drawText(picture, "手机 15912345678", {8100, 300}, 20);
        // Where the board shows the picture's centre, something to press on.
        const Drawn shown = drawText(picture, "明天下午三点见", {4000, 300}, 40);
        open(picture);
        const QImage opened = f.canvas();
        const QPoint onBoard = shown.rect.topLeft() - f.board()->view().topLeft();
        f.press(onBoard);
        const QImage pressedOnce = f.canvas();
        f.press(onBoard + QPoint(100, 0));
        const QImage pressedTwice = f.canvas();
        const qint64 keptBefore = f.program->design.bytesKept();
        run();
        QVERIFY2(f.platform->informations.value(0).contains("手机号 2 处"),
                 qPrintable(f.platform->informations.value(0)));
        QVERIFY2(f.program->design.bytesKept() - keptBefore < 512 * 1024,
                 qPrintable(QString::number(f.program->design.bytesKept() - keptBefore)));
        QCOMPARE(f.program->design.steps(), 4);
        f.undo();
        QCOMPARE(f.canvas(), pressedTwice);
        f.undo();
        QCOMPARE(f.canvas(), pressedOnce);
        f.undo();
        QCOMPARE(f.canvas(), opened);
    }

    void theSamePictureGetsTheSameCovers()
    {
        QList<testsupport::Message> messages;
        for (const int size : {14, 16, 20})
            for (const char *text : {"我的手机 13800005678，找我", "验证码：482913，5分钟有效",
                                     "卡号 6222 0212 3456 7890 128", "邮箱 zhang.san@example.com",
                                     "身份证 11010519491231002X", "新号码 159-1234-5678"})
                messages.append({QString::fromUtf8(text), size});
        open(testsupport::chatPicture({1920, 1080}, messages));
        const QImage opened = f.canvas();
        run();
        const QImage first = f.canvas();
        QVERIFY(first != opened);
        for (int again = 0; again < 2; ++again) {
            f.undo();
            QCOMPARE(f.canvas(), opened);
            run();
            QCOMPARE(f.canvas(), first);
        }
    }

    // The covers are outlined on the board until the next press; the
    // outlines are never part of what is saved or copied.
    void theCoversAreOutlinedUntilTheNextPress()
    {
        QImage picture(840, 500, QImage::Format_RGB32);
        picture.fill(Qt::white);
        drawText(picture, "手机 13800005678", {100, 200}, 20);
        open(picture);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        run();
        const QList<QRect> outlines = f.board()->outlines();
        QCOMPARE(outlines.size(), 1);
        const auto shown
            = [&] { return f.surface()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        // What the board shows differs from the design along the outline alone.
        const QImage withOutline = shown();
        const QImage design = f.board()->shownPixels();
        const QRect outline = outlines[0].translated(-f.board()->view().topLeft());
        QRect differs;
        for (int y = 0; y < withOutline.height(); ++y)
            for (int x = 0; x < withOutline.width(); ++x)
                if (withOutline.pixel(x, y) != design.pixel(x, y))
                    differs |= QRect(x, y, 1, 1);
        QVERIFY(!differs.isEmpty());
        QVERIFY2(outline.adjusted(-3, -3, 3, 3).contains(differs) && !outline.contains(differs),
                 qPrintable(QString("%1,%2 %3x%4")
                                .arg(differs.x())
                                .arg(differs.y())
                                .arg(differs.width())
                                .arg(differs.height())));

        const QString saved = dir.filePath("saved.png");
        f.platform->dialogAnswers = {saved};
        saveDesign(*f.program, *f.platform);
        QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), f.canvas());
        copyDesign(*f.program, *f.platform);
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 f.canvas().copy(f.program->design.pictureArea()));
        QCOMPARE(f.board()->outlines(), outlines);

        f.press({600, 50});
        QVERIFY(f.board()->outlines().isEmpty());
        QCOMPARE(shown(), f.board()->shownPixels());
    }
};

QTEST_MAIN(CoversTest)
#include "test_covers.moc"
