#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

class Worker;

// Encodes pictures beside the window: a whole photo takes seconds to encode
// as PNG, and the window must go on painting meanwhile.
class PictureSaver {
public:
    struct Saved {
        QString error; // empty once written
        bool readBack = false; // the file decodes to the image's size
    };
    struct Encoded {
        QByteArray bytes;
        QString error;
    };

    explicit PictureSaver(Worker &worker)
        : m_worker(worker)
    { }

    // Writes the image to the file as picturefile::write does, then reads
    // it back. Escape cancels it; closing the window waits for it.
    void save(const QImage &image, const QString &path, std::function<void(const Saved &)> saved);
    // The image as PNG bytes, for the clipboard, quickly deflated. Escape
    // cancels it.
    void encodePng(const QImage &image, std::function<void(const Encoded &)> encoded);

private:
    Worker &m_worker;
};
