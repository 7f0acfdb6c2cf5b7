#pragma once

#include "redaction.h"

#include <QObject>

#include <functional>
#include <memory>

// Runs 自动打码's looking beside the window; cancelling drops its plan.
class Redactor : public QObject {
    Q_OBJECT

public:
    using Delivery = std::function<void(const redaction::Plan &plan)>;

    using QObject::QObject;
    ~Redactor() override { cancel(); }

    void start(const QImage &picture, Delivery deliver);
    void cancel();
    bool isBusy() const { return m_cancel != nullptr; }

signals:
    void busyChanged(bool busy);
    void finished();

private:
    std::shared_ptr<std::atomic_bool> m_cancel; // of the run in flight
};
