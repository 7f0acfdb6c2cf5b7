// The helper's engines, with its own definitions in place of some of
// Tesseract's (src/finder/interposed.cpp), read a line exactly as the
// tesseract command line does, which runs the library's own: in print and
// in monospace, small and large, black and grey on a bubble, sharp and
// softened. Each line is one a person reads; what the library reads of it
// holds its number or address, and the helper reads the same, letter for
// letter.
#include "finder/finder.h"

#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Line {
    const char *name;
    QString text;
    QString family;
    int pixels;
    int ink, background; // grey levels
    bool softened;
    QString holds; // what any good reading of it holds, spaces left out
};

QImage drawn(const Line &line)
{
    QFont font(line.family);
    font.setPixelSize(line.pixels);
    const QSize size(QFontMetrics(font).horizontalAdvance(line.text) + line.pixels * 2,
                     line.pixels * 2);
    QImage picture(size, QImage::Format_Grayscale8);
    picture.fill(line.background);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(QColor(line.ink, line.ink, line.ink));
    painter.drawText(picture.rect(), Qt::AlignCenter, line.text);
    painter.end();
    if (line.softened)
        picture = picture.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QString bare(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

class EnginesTest : public QObject {
    Q_OBJECT

private slots:
    void readsALineAsTheLibraryReadsIt()
    {
        const QList<Line> lines = {
            {"print", "Call 138-0000-5678 or mail zhang.san@example.com", "DejaVu Sans", 22, 20,
             250, false, "138-0000-5678"},
            {"small print", "Order 1Z999AA10123456784, card 6222 0212 3456 7890", "DejaVu Sans", 13,
             20, 250, false, "62220212"},
            {"large monospace", "ID 110105194912310021", "Liberation Mono", 44, 20, 250, false,
             "110105194912310021"},
            {"grey on a bubble", "Reply to li_na-2024@mail.example.cn by Friday", "Liberation Sans",
             18, 90, 205, false, "@mail.example.cn"},
            {"softened", "Tel (010) 8765 4321  Code 660217", "DejaVu Sans", 16, 20, 250, true,
             "660217"},
        };
        QTemporaryDir dir;
        QList<QImage> pictures;
        for (const Line &line : lines)
            pictures.append(drawn(line));
        finder::Readers readers(1);
        QVERIFY(readers.hasLanguageData());
        const QStringList read = readers.readLines(pictures);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString path = dir.filePath(QStringLiteral("line%1.png").arg(i));
            QVERIFY(pictures[i].save(path));
            // As the helper's engines are set: by LSTM, one line, nothing
            // learnt or tried again inverted.
            QProcess tesseract;
            tesseract.start(QStringLiteral("tesseract"),
                            {path, QStringLiteral("-"), QStringLiteral("--psm"),
                             QStringLiteral("7"), QStringLiteral("-l"), QStringLiteral("eng"),
                             QStringLiteral("-c"), QStringLiteral("tessedit_do_invert=0"),
                             QStringLiteral("-c"), QStringLiteral("tessedit_enable_doc_dict=0"),
                             QStringLiteral("-c"), QStringLiteral("classify_enable_learning=0")});
            QVERIFY2(tesseract.waitForFinished(60000),
                     "the tesseract command line (tesseract-ocr)");
            QCOMPARE(tesseract.exitCode(), 0);
            const QString library = QString::fromUtf8(tesseract.readAllStandardOutput());
            QVERIFY2(bare(library).contains(lines[i].holds), lines[i].name);
            QCOMPARE(bare(read[i]), bare(library));
        }
    }
};

QTEST_MAIN(EnginesTest)
#include "test_engines.moc"
