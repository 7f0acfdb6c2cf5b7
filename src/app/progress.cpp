/*
 * Two timers and the worker's busyChanged signal drive one progress dialog: m_delay opens it late,
 * m_update refreshes it every 100 ms, and the end of the work stops both and hides it. An event
 * filter on the window turns a close during work that must finish into a wait, and
 * busyChanged(false) then closes the window.
 */
#include "progress.h"

#include "work/worker.h"

#include <QCloseEvent>
#include <QProgressDialog>
#include <QWidget>

WorkProgress::WorkProgress(QWidget &window, Worker &worker)
    : QObject(&window)
    , m_window(window)
    , m_worker(worker)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(500);
    m_update.setInterval(100);
    connect(&m_delay, &QTimer::timeout, this, &WorkProgress::show);
    connect(&m_update, &QTimer::timeout, this, &WorkProgress::update);
    connect(&worker, &Worker::busyChanged, this, &WorkProgress::busyChanged);
    window.installEventFilter(this);
}

void WorkProgress::busyChanged(bool busy)
{
    if (busy) {
        if (!m_worker.options().progress.isEmpty())
            m_delay.start();
        return;
    }
    // Work that ends within 500 ms stops the timer before it fires, so no dialog flashes up.
    m_delay.stop();
    m_update.stop();
    if (m_dialog)
        m_dialog->hide();
    if (m_closeOnceDone)
        m_window.close();
}

void WorkProgress::show()
{
    if (!m_dialog) {
        m_dialog = new QProgressDialog(&m_window);
        m_dialog->setObjectName(QStringLiteral("进度"));
        m_dialog->setCancelButtonText(QStringLiteral("取消"));
        // Reaching 1000 of 1000 must neither hide nor reset the dialog; busyChanged() hides it
        // once the work has ended.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setMinimumWidth(360); // the window's title whole
        connect(m_dialog, &QProgressDialog::canceled, &m_worker, &Worker::cancel);
    }
    m_dialog->setWindowTitle(m_window.windowTitle());
    m_dialog->setLabelText(m_closeOnceDone ? m_worker.options().progress
                                   + QStringLiteral("\n保存完成后窗口将关闭。")
                                           : m_worker.options().progress);
    update();
    m_dialog->show();
    m_update.start();
}

void WorkProgress::update()
{
    const int permille = m_worker.permille();
    // A range of 0 to 0 makes Qt draw a moving bar without a percentage; otherwise 250 stands at a
    // quarter.
    m_dialog->setRange(0, permille < 0 ? 0 : 1000); // no range: it cannot say
    m_dialog->setValue(std::max(permille, 0));
}

bool WorkProgress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != QEvent::Close || !m_worker.isBusy()
        || !m_worker.options().finishesBeforeExit)
        return false;
    if (m_closeOnceDone) {
        m_worker.cancel(); // closed again: the user will not wait
        return false;
    }
    m_closeOnceDone = true;
    // The dialog opens now, so the pending delay is dropped; it would only call show() again.
    m_delay.stop();
    show();
    event->ignore();
    return true;
}
