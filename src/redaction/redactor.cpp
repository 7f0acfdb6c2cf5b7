#include "redactor.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

void Redactor::start(const QImage &picture, Delivery deliver)
{
    if (isBusy())
        return;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    auto *watcher = new QFutureWatcher<redaction::Plan>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, cancel, deliver = std::move(deliver)] {
                watcher->deleteLater();
                if (cancel == m_cancel)
                    m_cancel.reset();
                emit busyChanged(false);
                if (!cancel->load())
                    deliver(watcher->result());
                emit finished();
            });
    watcher->setFuture(
        QtConcurrent::run([picture, cancel] { return redaction::plan(picture, cancel.get()); }));
    emit busyChanged(true);
}

void Redactor::cancel()
{
    if (m_cancel)
        m_cancel->store(true);
}
