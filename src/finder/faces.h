#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <future>
#include <memory>
#include <vector>

// Faces in a picture, found by MediaPipe's BlazeFace (its model for faces
// at a distance, as ONNX) run by OpenCV's DNN module, with dlib's HOG
// detector as a second opinion: on what the model doubts, and on every
// cover.
namespace finder {

class Faces {
public:
    // The model's file, which loads beside the caller; where it is missing,
    // faces are not looked for and ready() says so.
    explicit Faces(const QString &model);
    ~Faces();

    bool ready() const;
    // The box of each face of 40 pixels or more in a grey picture.
    QList<QRect> in(const QImage &grey);
    // Whether either detector still finds a face in a part of a picture, as
    // it is and enlarged twice: a cover is judged by it, the model asked
    // about every tile, drawn ones too.
    bool anyIn(const QImage &grey);

    // Where the model lies beside the running helper.
    static QString besideTheHelper();

private:
    struct Model;
    struct Hog;
    std::unique_ptr<Model> load() const;
    QList<QRect> facesIn(const QImage &grey, bool drawnToo);
    bool hogAround(const QImage &grey, const QRectF &box);

    QString m_path;
    std::vector<std::unique_ptr<Model>> m_models; // one for each thread that looks
    std::unique_ptr<Hog> m_hog;
    // Declared last, so destroyed first: waits for the model to load.
    std::shared_future<void> m_loaded;
};

} // namespace finder
