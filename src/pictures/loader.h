#pragma once

#include "picturefile.h"

#include <QObject>
#include <QSize>

#include <atomic>
#include <memory>

// Decodes picture files away from the window's thread, so that a slow or
// huge picture never stops the window painting or answering. Only the last
// load asked for is delivered; one no longer wanted is stopped and dropped.
class PictureLoader : public QObject {
    Q_OBJECT

public:
    PictureLoader(QSize shown, QObject *parent);
    // Stops a decode still running and waits for its thread, which ends soon
    // after: its file then reads as ended.
    ~PictureLoader() override;

    void load(const QString &path);
    bool isLoading() const { return m_cancel != nullptr; }
    // The file of the last picture that opened, and the whole picture's size;
    // an empty path before any.
    QString lastOpenedPath() const { return m_lastOpenedPath; }
    QSize lastOpenedSize() const { return m_lastOpenedSize; }

signals:
    void loadingChanged(bool loading);
    void loaded(const QString &path, const picturefile::ReadResult &result);

private:
    QSize m_shown;
    QString m_lastOpenedPath;
    QSize m_lastOpenedSize;
    std::shared_ptr<std::atomic_bool> m_cancel; // of the load in flight
};
