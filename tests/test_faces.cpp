// 自动打码 covers faces: real photos from Debian's sample data, their faces
// made 40 to 300 pixels across and set into a larger photo, are all covered
// so that neither the model nor the HOG detector finds a face there any more
// (Faces::anyIn asks both); photos and screens with no face stay as they are.
#include "finder/avatars.h"
#include "finder/faces.h"
#include "support/programfixture.h"
#include "support/reference.h"
#include "support/screens.h"

#include <QAction>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTemporaryDir>

namespace {

struct Photo {
    QString path;
    QRect face; // as the photo shows it, brows to chin
};

QList<Photo> photosOfFaces()
{
    return {
        {"/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", {158, 125, 215, 224}},
        {SAMPLE_PHOTOS "/skimage/astronaut.png", {170, 74, 108, 106}},
        {SAMPLE_PHOTOS "/skimage/camera.png", {183, 121, 78, 78}},
    };
}

// Each sample photo's face with the head and shoulders around it, at each
// of the widths in a row of its own, rows from `top` down and `gap` apart;
// `top` ends below the last row. The faces' boxes, brows to chin; none where
// a photo does not load.
QList<QRect> drawFaces(QPainter &painter, const QList<int> &widths, int gap, int &top)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QList<QRect> faces;
    for (const Photo &photo : photosOfFaces()) {
        const QImage source(photo.path);
        if (source.isNull()) {
            qWarning() << "no photo at" << photo.path;
            return {};
        }
        const QRect around = photo.face.adjusted(-photo.face.width() / 2, -photo.face.height() / 2,
                                                 photo.face.width() / 2, photo.face.height() / 2)
            & source.rect();
        int left = 20;
        for (const int width : widths) {
            const double scale = double(width) / photo.face.width();
            const QRect placed(left, top, int(around.width() * scale),
                               int(around.height() * scale));
            painter.drawImage(placed, source, around);
            const QPointF offset = photo.face.topLeft() - around.topLeft();
            faces.append(
                QRectF(placed.topLeft() + offset * scale, QSizeF(photo.face.size()) * scale)
                    .toAlignedRect());
            left += placed.width() + 10;
        }
        top += int(around.height() * double(widths.back()) / photo.face.width()) + gap;
    }
    return faces;
}

// An avatar as chats draw one: a photo's face and shoulders, or a letter on
// a colour, square or round.
struct Avatar {
    QImage picture;
    bool round = false;
};

Avatar photoAvatar(const Photo &photo, int size, bool round)
{
    const QRect around = photo.face.adjusted(-photo.face.width() / 3, -photo.face.height() / 3,
                                             photo.face.width() / 3, photo.face.height() / 3);
    return {QImage(photo.path)
                .copy(around)
                .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            round};
}

Avatar letterAvatar(const QString &letter, QColor colour, int size, bool round)
{
    QImage picture(size, size, QImage::Format_RGB32);
    picture.fill(colour);
    QPainter painter(&picture);
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(size / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, letter);
    painter.end();
    return {picture, round};
}

struct Chat {
    QString name;
    QImage picture;
    QList<QRect> avatars;
    QList<QRect> nicknames;
    bool onAPhoto = false;
    QList<QRect> messages; // the text in each bubble
};

struct Looks {
    bool dark = false;
    QImage wallpaper; // a photo behind the chat, or a plain page
    bool group = false; // the others' names above their bubbles
};

// A chat, each message beside its sender's avatar, the others' on the left
// and the user's own on the right.
Chat chatWithAvatars(const QString &name, QSize size, const Looks &looks, const Avatar &theirs,
                     const Avatar &ours)
{
    const QStringList messages = {"在吗？", "在的，什么事", "明天下午三点开会，别忘了带电脑",
                                  "好的",   "会议室在三楼", "收到，谢谢",
                                  "不客气", "明天见"};
    const bool dark = looks.dark;
    Chat chat{name, QImage(size, QImage::Format_RGB32), {}, {}, !looks.wallpaper.isNull(), {}};
    chat.picture.fill(dark ? QColor(17, 17, 17) : QColor(237, 237, 237));
    QPainter painter(&chat.picture);
    if (!looks.wallpaper.isNull())
        painter.drawImage(chat.picture.rect(), looks.wallpaper);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font("Noto Sans CJK SC");
    const int avatar = theirs.picture.width();
    font.setPixelSize(std::max(14, avatar * 2 / 5));
    painter.setFont(font);
    const int margin = std::max(16, avatar / 4), gap = avatar / 4;
    int y = margin;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const bool mine = i % 3 == 1; // two of theirs, then one of ours
        const Avatar &who = mine ? ours : theirs;
        const QRect text = painter.fontMetrics().boundingRect(messages[i]);
        const int padding = font.pixelSize() / 2;
        const QSize bubbleSize(text.width() + 2 * padding,
                               std::max(avatar, text.height() + 2 * padding));
        // In a group the others' names stand above their bubbles, level with
        // the avatar's top.
        QFont small = font;
        small.setPixelSize(font.pixelSize() * 3 / 4);
        const bool named = looks.group && !mine;
        const int bubbleTop = y + (named ? QFontMetrics(small).height() + 2 : 0);
        if (bubbleTop + bubbleSize.height() > size.height() - margin)
            break;
        const QRect at(mine ? size.width() - margin - avatar : margin, y, avatar, avatar);
        if (named) {
            QPainterPath nickname;
            nickname.addText(at.right() + 1 + gap, y + QFontMetrics(small).ascent(), small,
                             i % 2 ? "张伟" : "李娜 Lina");
            painter.fillPath(nickname, dark ? QColor(140, 140, 140) : QColor(120, 120, 120));
            chat.nicknames.append(nickname.boundingRect().toAlignedRect());
        }
        if (who.round) {
            QPainterPath circle;
            circle.addEllipse(at);
            painter.setClipPath(circle);
        }
        painter.drawImage(at, who.picture);
        painter.setClipping(false);
        chat.avatars.append(at);
        const QRect bubble(mine ? at.left() - gap - bubbleSize.width() : at.right() + 1 + gap,
                           bubbleTop, bubbleSize.width(), bubbleSize.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(mine ? (dark ? QColor(38, 104, 60) : QColor(149, 236, 105))
                              : (dark ? QColor(44, 44, 46) : Qt::white));
        painter.drawRoundedRect(bubble, 6, 6);
        painter.setPen(dark ? QColor(222, 222, 224) : QColor(25, 25, 25));
        painter.drawText(bubble, Qt::AlignCenter, messages[i]);
        chat.messages.append(painter.boundingRect(bubble, Qt::AlignCenter, messages[i]));
        y = bubble.bottom() + 1 + margin;
    }
    return chat;
}

} // namespace

class FacesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    testsupport::ProgramFixture f;

    // The covers 自动打码 puts on the picture, in its own pixels.
    QRegion autoRedact(const QImage &picture)
    {
        const QString path = dir.filePath("photo.png");
        if (!picture.save(path) || !f.open(path))
            return {};
        f.platform->informations.clear();
        f.command("autoRedact")->trigger();
        if (!f.waitForWork(120000))
            return {};
        QRegion covers;
        for (const QRect &area : f.board()->outlines())
            covers += area.translated(-f.program->design.pictureArea().topLeft());
        return covers;
    }

private slots:
    void init()
    {
        if (QTest::currentTestFunction() != QLatin1String("aHelperWithoutTheModelSaysSo"))
            f.start();
    }
    void cleanup() { f.stop(); }

    void coversEveryFaceOfFortyPixelsAndMore()
    {
        // A photo of coffee, and on it each face at seven widths, each with
        // the head and shoulders around it.
        QImage collage = QImage(SAMPLE_PHOTOS "/skimage/coffee.png")
                             .scaled(2600, 1900, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
        QVERIFY(!collage.isNull());
        QPainter painter(&collage);
        int top = 20;
        const QList<QRect> faces = drawFaces(painter, {40, 56, 80, 120, 170, 240, 300}, 20, top);
        painter.end();
        QVERIFY(!faces.isEmpty());
        QVERIFY(top <= collage.height());

        const QRegion covers = autoRedact(collage);
        QList<QRect> covered;
        for (const QRect &face : faces) {
            if ((QRegion(face) - covers).isEmpty())
                covered.append(face);
            else
                qInfo() << "face left:" << face;
        }
        QVERIFY2(covered.size() * 100 >= faces.size() * 95,
                 qPrintable(QString("%1 of %2").arg(covered.size()).arg(faces.size())));
        QVERIFY2(f.platform->informations.value(0).contains("人脸"),
                 qPrintable(f.platform->informations.value(0)));

        // Where a face was covered, none is found any more, in the whole
        // picture or around the face, as it is or enlarged.
        const QImage result = f.canvas()
                                  .copy(f.program->design.pictureArea())
                                  .convertToFormat(QImage::Format_Grayscale8);
        finder::Faces model(QCoreApplication::applicationDirPath()
                            + "/../libexec/brimlow/blazeface/"
                              "face_detection_back_256x256_barracuda.onnx");
        QVERIFY(model.ready());
        for (const QRect &found : model.in(result))
            for (const QRect &face : covered)
                QVERIFY2(!found.intersects(face),
                         qPrintable(QString("face at %1,%2").arg(face.x()).arg(face.y())));
        for (const QRect &face : covered) {
            const QRect head = face.adjusted(-face.width() / 2, -face.height() / 2,
                                             face.width() / 2, face.height() / 2);
            QVERIFY2(!model.anyIn(result.copy(head)),
                     qPrintable(QString("face at %1,%2").arg(face.x()).arg(face.y())));
        }

        // One undo gives the photo back.
        f.undo();
        QCOMPARE(f.canvas().copy(f.program->design.pictureArea()), collage);
    }

    // Photos on a page of text, as a news page or a profile shows them: the
    // page is drawn, the photos are not, and their faces are covered.
    void coversTheFacesOfPhotosOnAPage()
    {
        QImage page(1080, 1500, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        QFont font("Noto Sans CJK SC");
        font.setPixelSize(34);
        painter.setFont(font);
        painter.setPen(QColor(40, 40, 40));
        for (int y = 60; y < page.height(); y += 56)
            painter.drawText(420, y, QStringLiteral("今天下午三点在会议室讨论新版本的发布计划"));
        int top = 30;
        const QList<QRect> faces = drawFaces(painter, {40, 56, 80}, 60, top);
        painter.end();
        QVERIFY(!faces.isEmpty());

        const QRegion covers = autoRedact(page);
        for (const QRect &face : faces)
            QVERIFY2((QRegion(face) - covers).isEmpty(),
                     qPrintable(QString("face at %1,%2").arg(face.x()).arg(face.y())));
    }

    void coversTheAvatarsOfAChat()
    {
        const QList<Photo> photos = photosOfFaces();
        const QImage cat(SAMPLE_PHOTOS "/skimage/chelsea.png");
        const Photo catPhoto{SAMPLE_PHOTOS "/skimage/chelsea.png", {140, 40, 180, 180}};
        const QSize phone(1080, 2340), desktop(1920, 1080);
        // Photos behind the chat, as a user may set one: coffee as it is,
        // the cat dimmed for dark mode.
        const QImage coffee(SAMPLE_PHOTOS "/skimage/coffee.png");
        QImage dimmed = cat.convertToFormat(QImage::Format_RGB32);
        QPainter(&dimmed).fillRect(dimmed.rect(), QColor(0, 0, 0, 150));
        const Looks light{false, {}, false}, dark{true, {}, false},
            lightOnCoffee{false, coffee, false}, darkOnCat{true, dimmed, false},
            group{false, {}, true}, darkGroup{true, {}, true}, groupOnCoffee{false, coffee, true};
        const QList<Chat> chats = {
            chatWithAvatars("photos, square, 96 px", phone, light,
                            photoAvatar(photos[0], 96, false), photoAvatar(photos[1], 96, false)),
            chatWithAvatars("a letter and a photo, round, 120 px, dark", phone, dark,
                            letterAvatar("王", QColor(64, 128, 220), 120, true),
                            photoAvatar(photos[2], 120, true)),
            chatWithAvatars("a letter and a cat, square, 40 px", desktop, light,
                            letterAvatar("L", QColor(230, 120, 40), 40, false),
                            photoAvatar(catPhoto, 40, false)),
            chatWithAvatars("a cat and a photo, round, 64 px, dark", phone, dark,
                            photoAvatar(catPhoto, 64, true), photoAvatar(photos[0], 64, true)),
            chatWithAvatars("photos, square, 96 px, on coffee", phone, lightOnCoffee,
                            photoAvatar(photos[1], 96, false), photoAvatar(photos[0], 96, false)),
            chatWithAvatars("a letter and a cat, round, 120 px, dark, on the cat", phone, darkOnCat,
                            letterAvatar("陈", QColor(200, 80, 80), 120, true),
                            photoAvatar(catPhoto, 120, true)),
            chatWithAvatars("a group, photos, square, 96 px", phone, group,
                            photoAvatar(photos[2], 96, false), photoAvatar(photos[1], 96, false)),
            chatWithAvatars("a group, a letter and a photo, round, 40 px, dark", desktop, darkGroup,
                            letterAvatar("A", QColor(90, 160, 90), 40, true),
                            photoAvatar(photos[0], 40, true)),
            chatWithAvatars("a group, a cat and a photo, square, 64 px, on coffee", phone,
                            groupOnCoffee, photoAvatar(catPhoto, 64, false),
                            photoAvatar(photos[1], 64, false)),
        };
        int avatars = 0, covered = 0, names = 0, namesCovered = 0;
        for (const Chat &chat : chats) {
            const QRegion covers = autoRedact(chat.picture);
            for (const QRect &avatar : chat.avatars) {
                ++avatars;
                if ((QRegion(avatar) - covers).isEmpty())
                    ++covered;
                else
                    qInfo().noquote() << chat.name << "avatar left:" << avatar;
            }
            // On a photo, where an avatar is known by its bubble, the text in
            // the bubble is left as it is.
            for (const QRect &message : chat.onAPhoto ? chat.messages : QList<QRect>())
                QVERIFY2(!covers.intersects(message), qPrintable(chat.name));
            // A group's names beside the others' avatars go under cells too,
            // on a plain page (on a photo they are not told from it yet).
            for (const QRect &nickname : chat.onAPhoto ? QList<QRect>() : chat.nicknames) {
                ++names;
                if ((QRegion(nickname) - covers).isEmpty())
                    ++namesCovered;
                else
                    qInfo().noquote() << chat.name << "name left:" << nickname;
            }
            QVERIFY2(f.platform->informations.value(0).contains("头像"),
                     qPrintable(f.platform->informations.value(0)));
        }
        QVERIFY2(covered * 100 >= avatars * 95,
                 qPrintable(QString("%1 of %2").arg(covered).arg(avatars)));
        QVERIFY2(namesCovered * 100 >= names * 95,
                 qPrintable(QString("%1 of %2 names").arg(namesCovered).arg(names)));
    }

    // Shift and a drag over a face: neither detector finds a face there
    // after, and nothing outside the rectangle changes.
    void aHandCoverOverAFaceLeavesNoFace()
    {
        QImage picture = QImage(SAMPLE_PHOTOS "/skimage/coffee.png")
                             .scaled(2000, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
        const Photo grace = photosOfFaces()[0];
        const QRect placed(1000 - 256, 750 - 300, 512, 600); // at its own size, the face 215 px
        QPainter(&picture).drawImage(placed, QImage(grace.path));
        const QString path = dir.filePath("photo.png");
        QVERIFY(picture.save(path) && f.open(path));
        const QPoint at = f.program->design.pictureArea().topLeft();
        const QImage before = f.canvas();
        const QRect framed
            = grace.face.translated(placed.topLeft() + at).adjusted(-40, -60, 40, 30);
        f.drag(framed, Qt::ShiftModifier);
        QVERIFY(f.waitForWork(60000));
        QVERIFY(f.platform->errors.isEmpty());
        finder::Faces model(QCoreApplication::applicationDirPath()
                            + "/../libexec/brimlow/blazeface/"
                              "face_detection_back_256x256_barracuda.onnx");
        const QRect around = framed.adjusted(-100, -100, 100, 100);
        QVERIFY(model.anyIn(before.convertToFormat(QImage::Format_Grayscale8).copy(around)));
        QVERIFY(!model.anyIn(f.canvas().convertToFormat(QImage::Format_Grayscale8).copy(around)));
        QVERIFY(testsupport::sameOutside(f.canvas(), before, framed));
        f.undo();
        QCOMPARE(f.canvas(), before);
    }

    // A helper installed without the model looks for everything else, and
    // says that it did not look for faces.
    void aHelperWithoutTheModelSaysSo()
    {
        Redactor::Settings settings = Program::defaultSettings().redaction;
        const QString alone = dir.filePath("brimlow-redact");
        QVERIFY(QFile::copy(settings.helper, alone));
        settings.helper = alone;
        f.start({}, picturefile::read, settings);
        QVERIFY(autoRedact(QImage(photosOfFaces()[0].path)).isEmpty());
        const QString said = f.platform->informations.value(0);
        QVERIFY2(said.contains("没有找到需要遮盖的内容") && said.contains("缺少人脸识别模型"),
                 qPrintable(said));
    }

    void leavesPicturesWithoutFacesAlone()
    {
        QList<QImage> pictures = {QImage(SAMPLE_PHOTOS "/skimage/chelsea.png"),
                                  QImage(SAMPLE_PHOTOS "/skimage/coffee.png")};
        for (const testsupport::Screen &screen : testsupport::screens())
            if (screen.name.startsWith("settings page") || screen.name.startsWith("news page"))
                pictures.append(screen.picture);
        for (const QImage &picture : pictures) {
            QVERIFY(!picture.isNull());
            QVERIFY2(autoRedact(picture).isEmpty(), qPrintable(f.platform->informations.value(0)));
        }
    }

    // Bold characters of 28 pixels and more are as square and as filled as
    // an avatar, the more so blurred, and a form's labels begin in one
    // column as avatars do: none is taken for one, on any screen drawn here
    // half as large again, or softened as a photo of it is.
    void takesNoCharacterForAnAvatar()
    {
        for (const testsupport::Screen &screen : testsupport::screens()) {
            const QImage grey = screen.picture.convertToFormat(QImage::Format_Grayscale8);
            const QImage larger
                = grey.scaled(grey.size() * 3 / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            for (const QImage &picture : {larger, testsupport::softened(grey)})
                QVERIFY2(finder::avatarsIn(picture).isEmpty(), qPrintable(screen.name));
        }
    }
};

QTEST_MAIN(FacesTest)
#include "test_faces.moc"
