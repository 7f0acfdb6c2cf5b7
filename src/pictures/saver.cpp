#include "saver.h"

#include "picturefile.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

// `work` runs on another thread and returns what to do on this one.
void PictureSaver::run(std::function<std::function<void()>()> work)
{
    if (m_running++ == 0)
        emit busyChanged(true);
    auto *watcher = new QFutureWatcher<std::function<void()>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (--m_running == 0)
            emit busyChanged(false);
        watcher->result()();
        emit finished();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void PictureSaver::save(const QImage &image, const QString &path, Saved saved)
{
    run([image, path, saved = std::move(saved)]() -> std::function<void()> {
        const QString error = picturefile::write(image, path);
        const bool readBack = error.isEmpty() && picturefile::decodesTo(path, image.size());
        return [saved, error, readBack] { saved(error, readBack); };
    });
}

void PictureSaver::encodePng(const QImage &image, Encoded encoded)
{
    run([image, encoded = std::move(encoded)]() -> std::function<void()> {
        QString error;
        const QByteArray bytes = picturefile::encode(image, "png", &error);
        return [encoded, bytes] { encoded(bytes); };
    });
}
