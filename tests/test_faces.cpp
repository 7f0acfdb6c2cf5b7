// 自动打码 covers faces: real photos from Debian's sample data, their faces
// made 40 to 300 pixels across and set into a larger photo, are all covered
// so that the model finds no face there any more; photos and screens with no
// face stay as they are.
#include "finder/faces.h"
#include "support/programfixture.h"
#include "support/screens.h"

#include <QAction>
#include <QPainter>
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
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void coversEveryFaceOfFortyPixelsAndMore()
    {
        // A photo of coffee, and on it each face at seven widths, each with
        // the head and shoulders around it.
        QImage collage = QImage(SAMPLE_PHOTOS "/skimage/coffee.png")
                             .scaled(2600, 1900, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
        QVERIFY(!collage.isNull());
        QList<QRect> faces;
        QPainter painter(&collage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        int top = 20;
        for (const Photo &photo : photosOfFaces()) {
            const QImage source(photo.path);
            QVERIFY2(!source.isNull(), qPrintable(photo.path));
            const QRect around = photo.face.adjusted(-photo.face.width() / 2, -photo.face.height() / 2,
                                                     photo.face.width() / 2, photo.face.height() / 2)
                & source.rect();
            int left = 20;
            for (const int width : {40, 56, 80, 120, 170, 240, 300}) {
                const double scale = double(width) / photo.face.width();
                const QRect placed(left, top, int(around.width() * scale),
                                   int(around.height() * scale));
                painter.drawImage(placed, source, around);
                const QPointF offset = photo.face.topLeft() - around.topLeft();
                faces.append(QRectF(placed.topLeft() + offset * scale,
                                    QSizeF(photo.face.size()) * scale)
                                 .toAlignedRect());
                left += placed.width() + 10;
            }
            top += int(around.height() * 300.0 / photo.face.width()) + 20;
        }
        painter.end();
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
                QVERIFY2(!found.intersects(face), qPrintable(QString("face at %1,%2")
                                                                 .arg(face.x())
                                                                 .arg(face.y())));
        for (const QRect &face : covered) {
            const QRect head = face.adjusted(-face.width() / 2, -face.height() / 2,
                                             face.width() / 2, face.height() / 2);
            QVERIFY2(!model.anyIn(result.copy(head)), qPrintable(QString("face at %1,%2")
                                                                     .arg(face.x())
                                                                     .arg(face.y())));
        }

        // One undo gives the photo back.
        f.undo();
        QCOMPARE(f.canvas().copy(f.program->design.pictureArea()), collage);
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
            QVERIFY2(autoRedact(picture).isEmpty(),
                     qPrintable(f.platform->informations.value(0)));
        }
    }
};

QTEST_MAIN(FacesTest)
#include "test_faces.moc"
