#include "worker.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Threads that nothing waits for at exit, unlike Qt's global pool: a read
// that never returns (a stalled mount) must not hold the program's end. A
// task that was cancelled but cannot stop keeps its thread, so there are
// more threads than one piece of work at a time would need.
QThreadPool *threads()
{
    static auto *const pool = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(32);
        return pool;
    }();
    return pool;
}

} // namespace

struct Worker::Running {
    WorkState state;
    Options options;
    QFuture<Done> future;
};

Worker::~Worker()
{
    if (m_running)
        m_running->state.cancelled = true;
}

QString Worker::outOfMemory()
{
    return QStringLiteral("内存不足");
}

void Worker::run(std::function<Done(WorkState &work)> task, Options options)
{
    const bool wasBusy = isBusy();
    if (m_running)
        m_running->state.cancelled = true;
    auto running = std::make_shared<Running>();
    running->options = options;
    m_running = running;

    auto *watcher = new QFutureWatcher<Done>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, running] {
        watcher->deleteLater();
        if (running != m_running)
            return; // cancelled, or other work asked for since
        m_running.reset();
        const Done done = watcher->result();
        emit busyChanged(false);
        done();
    });
    // The task holds what it works on by value, so it may outlive this object.
    ++*m_threadsRunning;
    running->future
        = QtConcurrent::run(threads(), [task = std::move(task), running, count = m_threadsRunning] {
              Done done = task(running->state);
              --*count;
              return done;
          });
    watcher->setFuture(running->future);
    if (!wasBusy)
        emit busyChanged(true);
}

Worker::Options Worker::options() const
{
    return m_running ? m_running->options : Options{};
}

int Worker::permille() const
{
    return m_running ? m_running->state.permille.load() : -1;
}

void Worker::cancel()
{
    if (!m_running)
        return;
    m_running->state.cancelled = true;
    // A save stops within moments of being told, and takes its temporary
    // file with it: the program's end waits for that.
    if (m_running->options.finishesBeforeExit)
        m_stopping = m_running->future;
    if (m_running->options.sharesThePicture) {
        // A save or a copy sees the cancel within milliseconds.
        const QDeadlineTimer deadline(300);
        while (!m_running->future.isFinished() && !deadline.hasExpired())
            QThread::msleep(1);
    }
    m_running.reset();
    emit busyChanged(false);
}

void Worker::escape()
{
    if (m_running && m_running->options.escapeCancels)
        cancel();
}

bool Worker::endAndSayWhetherThreadsRun()
{
    if (m_running && m_running->options.finishesBeforeExit)
        m_running->future.waitForFinished();
    else
        cancel();
    m_stopping.waitForFinished();
    return *m_threadsRunning > 0;
}
