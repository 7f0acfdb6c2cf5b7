#include "loader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

PictureLoader::PictureLoader(QSize shown, Reader read, QObject *parent)
    : QObject(parent)
    , m_shown(shown)
    , m_read(std::move(read))
{ }

PictureLoader::~PictureLoader()
{
    if (m_cancel)
        m_cancel->store(true);
    for (auto *watcher : findChildren<QFutureWatcherBase *>())
        watcher->waitForFinished();
}

void PictureLoader::load(const QString &path, Delivery deliver)
{
    const bool wasLoading = isLoading();
    if (m_cancel)
        m_cancel->store(true);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;

    auto *watcher = new QFutureWatcher<picturefile::ReadResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, cancel, path, deliver = std::move(deliver)] {
                watcher->deleteLater();
                if (cancel != m_cancel)
                    return; // another picture was asked for since
                m_cancel.reset();
                const picturefile::ReadResult result = watcher->result();
                emit loadingChanged(false);
                deliver(result);
                emit loaded(path, result);
            });
    watcher->setFuture(QtConcurrent::run([read = m_read, path, shown = m_shown, cancel] {
        return read(path, shown, cancel.get());
    }));
    if (!wasLoading)
        emit loadingChanged(true);
}
