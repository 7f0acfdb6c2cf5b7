#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

// Faces in a picture, found by MediaPipe's BlazeFace (its model for faces
// at a distance, as ONNX) run by OpenCV's DNN module.
namespace finder {

class Faces {
public:
    // The model's file; where it is missing, nothing is found and ready()
    // says so.
    explicit Faces(const QString &model);
    ~Faces();

    bool ready() const;
    // The box of each face of 40 pixels or more in a grey picture.
    QList<QRect> in(const QImage &grey);
    // Whether any face is still found in a part of a picture, as it is and
    // enlarged twice: a cover is judged by it.
    bool anyIn(const QImage &grey);

    // Where the model lies beside the running helper.
    static QString besideTheHelper();

private:
    struct Model;
    std::unique_ptr<Model> load() const;

    QString m_path;
    std::vector<std::unique_ptr<Model>> m_models; // one for each thread that looks
};

} // namespace finder
