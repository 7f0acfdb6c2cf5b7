#pragma once

#include "picturefile.h"

#include <QObject>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>

// Decodes pictures away from the window's thread, so that a slow or huge
// picture never stops the window painting or answering. Only the last load
// asked for is delivered; one no longer wanted is told to stop and dropped.
class PictureLoader : public QObject {
    Q_OBJECT

public:
    // How a file is read, on the loader's thread.
    using Reader = std::function<picturefile::ReadResult(
        const QString &path, picturefile::Extent extent, const std::atomic_bool *cancelled)>;
    using Delivery = std::function<void(const picturefile::ReadResult &result)>;

    explicit PictureLoader(picturefile::Extent extent, Reader read = picturefile::read,
                           QObject *parent = nullptr);
    // Tells a decode still running to stop, and does not wait for it: a read
    // that never returns (a stalled mount) must not hold the window.
    ~PictureLoader() override;

    // Reads the file, or the bytes of a picture file, then hands the result
    // to `deliver` on this thread.
    void load(const QString &path, Delivery deliver);
    void loadData(const QByteArray &bytes, Delivery deliver);
    bool isLoading() const { return m_cancel != nullptr; }

signals:
    void loadingChanged(bool loading);
    // After the delivery; the path is empty for bytes.
    void loaded(const QString &path, const picturefile::ReadResult &result);

private:
    using Job = std::function<picturefile::ReadResult(const std::atomic_bool *cancelled)>;
    void start(const QString &path, Job job, Delivery deliver);

    picturefile::Extent m_extent;
    Reader m_read;
    std::shared_ptr<std::atomic_bool> m_cancel; // of the load in flight
};
