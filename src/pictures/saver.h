#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

// Encodes pictures away from the window's thread: a whole photo takes
// seconds to encode as PNG, and the window must go on painting meanwhile.
class PictureSaver : public QObject {
    Q_OBJECT

public:
    using Saved = std::function<void(const QString &error, bool readBack)>;
    using Encoded = std::function<void(const QByteArray &bytes)>;

    using QObject::QObject;

    // Writes the image to the file as picturefile::write does, then reads
    // it back; `saved` gets the reason it could not be written (empty when
    // it was) and whether it decodes to the image's size.
    void save(const QImage &image, const QString &path, Saved saved);
    // The image as PNG bytes, for the clipboard.
    void encodePng(const QImage &image, Encoded encoded);

signals:
    void busyChanged(bool busy);
    void finished();

private:
    void run(std::function<std::function<void()>()> work);

    int m_running = 0;
};
