#pragma once

#include <QObject>
#include <QTimer>

class QProgressDialog;
class QWidget;
class Worker;

// Work that says how far it has come (saving, copying a whole photo) shows a
// small dialog once it has taken half a second: its progress, and 取消.
// Closing the window during a save keeps the window, with the dialog, until
// the save has ended; closing it again cancels the save.
class WorkProgress : public QObject {
public:
    WorkProgress(QWidget &window, Worker &worker);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void busyChanged(bool busy);
    void show();
    void update();

    QWidget &m_window;
    Worker &m_worker;
    QTimer m_delay;
    QTimer m_update;
    QProgressDialog *m_dialog = nullptr;
    bool m_closeOnceDone = false;
};
