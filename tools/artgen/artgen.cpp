// Draws Brimlow's artwork: the sample picture, the work cursor and the icon.
// Usage: artgen OUTPUT_DIR (run it with QT_QPA_PLATFORM=offscreen).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>

namespace {

// Opaque on purpose: workCursor() uses it as it stands for the sharp lines and the dot, and makes
// a translucent copy for the halo.
const QColor cursorColour(9, 203, 215);

// The families are tried in order, so the second serves only where the first is not installed.
// Sizing in pixels rather than points keeps the text the same size whatever the screen's
// resolution.
QFont cjkFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies({"Noto Sans CJK SC", "WenQuanYi Micro Hei"});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Fine grain over the whole picture, so that mosaic cells show their colours.
void addGrain(QImage &image, quint32 seed)
{
    // A fixed seed gives the same noise on each run, so the picture can be reproduced.
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        // The cast needs a format with 32 bits per pixel, which samplePicture() provides.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(25) yields 0 to 24, so d runs from -12 to 12. The same d goes to red, green
            // and blue, which shifts brightness more than hue. The clamp stops a channel wrapping:
            // 250 + 12 becomes 255. qRgb() also sets full opacity, so transparency would be lost.
            const int d = int(random.bounded(25)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + d, 255), qBound(0, qGreen(p) + d, 255),
                           qBound(0, qBlue(p) + d, 255));
        }
    }
}

// Only the background and the clip follow the size of the frame. The features are fixed pixel
// offsets that suit the 116 by 150 frame passed by samplePicture(), so another size would crop the
// portrait or leave space around it, not scale it.
void drawFace(QPainter &p, const QRectF &frame)
{
    p.save();
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    sky.setColorAt(0, QColor(120, 170, 230));
    sky.setColorAt(1, QColor(60, 110, 190));
    p.fillRect(frame, sky);
    p.setClipRect(frame);
    p.setPen(Qt::NoPen);
    const QPointF c = frame.center() + QPointF(0, -8);
    // Shoulders and neck.
    p.setBrush(QColor(40, 60, 90));
    // The centre lies 20 below the frame and the half-height is 50, so the clip leaves just the
    // top 30 pixels visible. The half-width of 58 spans the 116-wide frame exactly.
    p.drawEllipse(QPointF(c.x(), frame.bottom() + 20), 58, 50);
    p.setBrush(QColor(232, 190, 160));
    p.drawRect(QRectF(c.x() - 11, c.y() + 30, 22, 26));
    // Head with shading.
    QRadialGradient skin(c + QPointF(-10, -12), 50);
    skin.setColorAt(0, QColor(250, 214, 186));
    skin.setColorAt(1, QColor(214, 160, 128));
    p.setBrush(skin);
    // Painted after the neck so that the chin covers the neck's upper end.
    p.drawEllipse(c, 34, 42);
    // Hair.
    p.setBrush(QColor(45, 32, 28));
    QPainterPath hair;
    hair.moveTo(c + QPointF(-36, -2));
    hair.cubicTo(c + QPointF(-40, -58), c + QPointF(40, -58), c + QPointF(36, -2));
    // The first curve peaks about 44 above c, just over the head's top at 42. This one returns at
    // about 24 above c, which leaves the forehead bare below the fringe.
    hair.cubicTo(c + QPointF(28, -30), c + QPointF(-20, -34), c + QPointF(-36, -2));
    p.drawPath(hair);
    // Eyes, brows, nose and mouth.
    p.setBrush(Qt::white);
    p.drawEllipse(c + QPointF(-13, -4), 7, 4.5);
    p.drawEllipse(c + QPointF(13, -4), 7, 4.5);
    p.setBrush(QColor(50, 35, 30));
    p.drawEllipse(c + QPointF(-13, -4), 3.5, 3.5);
    p.drawEllipse(c + QPointF(13, -4), 3.5, 3.5);
    p.setPen(QPen(QColor(60, 40, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-21, -14), c + QPointF(-6, -15));
    p.drawLine(c + QPointF(6, -15), c + QPointF(21, -14));
    p.setPen(QPen(QColor(190, 130, 105), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(0, -2), c + QPointF(-3, 10));
    p.setPen(QPen(QColor(180, 70, 70), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 200 and sweeping 140 reaches 340 degrees, the lower part of the ellipse, which makes a
    // smile.
    p.drawArc(QRectF(c.x() - 11, c.y() + 8, 22, 12), 200 * 16, 140 * 16);
    p.restore();
}

QImage samplePicture()
{
    // The pixels start out undefined, but the desk gradient below fills the whole image.
    QImage image(440, 350, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A desk under the card.
    QLinearGradient desk(0, 0, 440, 350);
    desk.setColorAt(0, QColor(196, 150, 104));
    desk.setColorAt(1, QColor(140, 96, 62));
    p.fillRect(image.rect(), desk);
    p.setPen(QPen(QColor(120, 80, 50, 90), 2));
    for (int y = 6; y < 350; y += 11)
        p.drawLine(0, y, 440, y + 14);

    // The card with its shadow.
    const QRectF card(28, 40, 384, 250);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(card.translated(5, 6), 14, 14);
    QLinearGradient paper(card.topLeft(), card.bottomRight());
    paper.setColorAt(0, QColor(250, 248, 240));
    paper.setColorAt(1, QColor(226, 232, 240));
    p.setBrush(paper);
    p.drawRoundedRect(card, 14, 14);
    QPainterPath band;
    band.addRoundedRect(card, 14, 14);
    p.save();
    // Clipping to the card's outline rounds the top corners of the square-cornered red band. The
    // restore afterwards lifts the clip for the text and portrait.
    p.setClipPath(band);
    p.fillRect(QRectF(card.left(), card.top(), card.width(), 42), QColor(190, 40, 48));
    p.restore();

    p.setPen(Qt::white);
    p.setFont(cjkFont(20, true));
    p.drawText(QRectF(card.left() + 18, card.top(), 300, 42), Qt::AlignVCenter,
               "员工证  STAFF CARD");

    drawFace(p, QRectF(card.left() + 18, card.top() + 58, 116, 150));

    p.setPen(QColor(30, 30, 40));
    const qreal textLeft = card.left() + 150;
    const QStringList lines = {"姓名：林晓雨", "部门：市场部", "工号：QL-2026-0815",
                               "电话：138 0000 5678", "住址：示例市光明路 12 号"};
    // Baselines fall at 120, 158, 188, 218 and 248, so the last line of text ends level with the
    // bottom of the portrait.
    qreal y = card.top() + 62;
    for (const QString &line : lines) {
        p.setFont(cjkFont(line.startsWith("姓名") ? 22 : 16, line.startsWith("姓名")));
        p.drawText(QPointF(textLeft, y + 18), line);
        y += line.startsWith("姓名") ? 38 : 30;
    }
    // A barcode along the bottom.
    QRandomGenerator bars(7);
    qreal x = textLeft;
    // Bars and gaps are each 1 to 3 wide, so x always advances and the loop ends. Only a bar's
    // start is tested: the last may begin at 387 and reach 390, still inside the card's edge at
    // 412.
    while (x < card.right() - 24) {
        const qreal w = 1 + bars.bounded(3);
        p.fillRect(QRectF(x, card.bottom() - 30, w, 20), QColor(20, 20, 20));
        x += w + 1 + bars.bounded(3);
    }
    // Painting must be finished before addGrain() writes to the pixels directly.
    p.end();
    addGrain(image, 20261220);
    // 96 dots per inch.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

QImage workCursor()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF hot(16.5, 15.5); // the centre of pixel (16, 15)
    const QPolygonF diamond{hot + QPointF(0, -13), hot + QPointF(13, 0), hot + QPointF(0, 13),
                            hot + QPointF(-13, 0)};
    // A faint halo under the lines gives them soft edges on any picture.
    QColor halo = cursorColour;
    // Drawn before the sharp lines, which would otherwise be tinted by it.
    halo.setAlpha(70);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(halo, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(diamond);
    p.drawEllipse(hot, 4, 4);
    p.setPen(QPen(cursorColour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(diamond);
    p.drawEllipse(hot, 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(cursorColour);
    p.drawEllipse(hot, 1.2, 1.2);
    return image;
}

// The icon's geometry, shared by the raster sizes and the SVG.
constexpr double iconAngle = -14;
// Units of a 32-unit square: 6.5 + 19 + 6.5 = 32 keeps the shape centred. Half the stroke falls
// outside the rectangle, so changes to side, stroke or angle must still leave room for the tilted
// corners.
constexpr double iconInset = 6.5, iconSide = 19, iconRadius = 4.5, iconStroke = 4;
const QColor iconLight(150, 230, 110), iconDark(64, 64, 64);

QImage programIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything after this is in 32-unit coordinates. At size 48 the factor is 1.5, so the stroke
    // of 4 becomes 6 pixels.
    p.scale(size / 32.0, size / 32.0);
    p.translate(16, 16);
    p.rotate(iconAngle);
    // With the earlier translate, this turns the shape about (16, 16) instead of the top left
    // corner, matching the rotate() in the SVG.
    p.translate(-16, -16);
    QLinearGradient shade(0, 0, 32, 32);
    shade.setColorAt(0, iconLight);
    shade.setColorAt(1, iconDark);
    p.setPen(QPen(QBrush(shade), iconStroke));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(iconInset, iconInset, iconSide, iconSide), iconRadius, iconRadius);
    return image;
}

QString programIconSvg()
{
    // The first arg() call fills %1 and %2 together. Each later call replaces the lowest marker
    // left, wherever it occurs, so the calls must stay in the order of the numbers.
    return QString(
               R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <linearGradient id="shade" x1="0" y1="0" x2="32" y2="32" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="%1"/>
      <stop offset="1" stop-color="%2"/>
    </linearGradient>
  </defs>
  <rect x="%3" y="%3" width="%4" height="%4" rx="%5" ry="%5" transform="rotate(%6 16 16)"
        fill="none" stroke="url(#shade)" stroke-width="%7"/>
</svg>
)svg")
        .arg(iconLight.name(), iconDark.name())
        .arg(iconInset)
        .arg(iconSide)
        .arg(iconRadius)
        .arg(iconAngle)
        .arg(iconStroke);
}

// A quality of -1 leaves the choice to the format's own default. Failures are reported here, so
// main() needs only the result.
bool save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "artgen: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before any text is drawn, as fonts depend on it. It also removes the options Qt
    // recognises from argc and argv, so the count below sees only what remains.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QFile svg(out.filePath("icon.svg"));
    // The chain stops at the first failure, leaving files already written in place. icon.svg is
    // opened last, so an earlier failure leaves it untouched. The directory must already exist, as
    // nothing here creates it.
    const bool ok = save(samplePicture(), out.filePath("sample.jpg"), "jpeg", 88)
        && save(workCursor(), out.filePath("cursor.ico"), "ico")
        && save(programIcon(32), out.filePath("icon.png"), "png")
        && save(programIcon(32), out.filePath("icon.ico"), "ico")
        && save(programIcon(48), out.filePath("icon-48.png"), "png")
        && svg.open(QIODevice::WriteOnly) && svg.write(programIconSvg().toUtf8()) > 0;
    return ok ? 0 : 1;
}
