#include "loader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

PictureLoader::PictureLoader(QSize shown, QObject *parent)
    : QObject(parent)
    , m_shown(shown)
{ }

PictureLoader::~PictureLoader()
{
    if (m_cancel)
        m_cancel->store(true);
    for (auto *watcher : findChildren<QFutureWatcherBase *>())
        watcher->waitForFinished();
}

void PictureLoader::load(const QString &path)
{
    const bool wasLoading = isLoading();
    if (m_cancel)
        m_cancel->store(true);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;

    auto *watcher = new QFutureWatcher<picturefile::ReadResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, cancel, path] {
        watcher->deleteLater();
        if (cancel != m_cancel)
            return; // another picture was asked for since
        m_cancel.reset();
        const picturefile::ReadResult result = watcher->result();
        if (!result.picture.isNull()) {
            m_lastOpenedPath = path;
            m_lastOpenedSize = result.fullSize;
        }
        emit loadingChanged(false);
        emit loaded(path, result);
    });
    watcher->setFuture(QtConcurrent::run(
        [path, shown = m_shown, cancel] { return picturefile::read(path, shown, cancel.get()); }));
    if (!wasLoading)
        emit loadingChanged(true);
}
