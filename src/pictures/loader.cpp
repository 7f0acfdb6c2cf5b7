#include "loader.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <new>

namespace {

// Threads that nothing waits for at exit, unlike Qt's global pool.
QThreadPool *decodeThreads()
{
    static auto *const pool = new QThreadPool;
    return pool;
}

// No exception of a decoder reaches the window's thread: it is a picture
// that could not be read.
picturefile::ReadResult readSafely(const std::function<picturefile::ReadResult()> &read)
{
    try {
        return read();
    } catch (const std::bad_alloc &) {
        return {{}, QStringLiteral("内存不足，无法读取图片"), {}};
    } catch (...) {
        return {{}, QStringLiteral("无法读取图片"), {}};
    }
}

} // namespace

PictureLoader::PictureLoader(picturefile::Extent extent, Reader read, QObject *parent)
    : QObject(parent)
    , m_extent(extent)
    , m_read(std::move(read))
{ }

PictureLoader::~PictureLoader()
{
    if (m_cancel)
        m_cancel->store(true);
}

void PictureLoader::load(const QString &path, Delivery deliver)
{
    start(
        path,
        [read = m_read, path, extent = m_extent](const std::atomic_bool *cancelled) {
            return read(path, extent, cancelled);
        },
        std::move(deliver));
}

void PictureLoader::loadData(const QByteArray &bytes, Delivery deliver)
{
    start(
        {},
        [bytes, extent = m_extent](const std::atomic_bool *cancelled) {
            return picturefile::readData(bytes, extent, cancelled);
        },
        std::move(deliver));
}

void PictureLoader::start(const QString &path, Job job, Delivery deliver)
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
    // The job holds what it reads by value, so it may outlive the loader.
    watcher->setFuture(QtConcurrent::run(decodeThreads(), [job = std::move(job), cancel] {
        return readSafely([&] { return job(cancel.get()); });
    }));
    if (!wasLoading)
        emit loadingChanged(true);
}
