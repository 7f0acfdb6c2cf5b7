#pragma once

#include "reading.h"

#include <functional>

class Worker;

// Every way a picture comes in (a file, pasted or dropped data) is read
// here, beside the window, so that a slow or huge picture never stops the
// window painting or answering. Only the last load asked for is delivered.
class PictureLoader {
public:
    // How a file is read, on a worker thread.
    using Reader = std::function<picturefile::ReadResult(
        const QString &path, picturefile::Extent extent, const std::atomic_bool *cancelled)>;
    using Delivery = std::function<void(const picturefile::ReadResult &result)>;

    PictureLoader(Worker &worker, picturefile::Extent extent, Reader read = picturefile::read);

    // Reads the file, or the bytes of a picture file, then hands the result
    // to `deliver` on the window's thread.
    void load(const QString &path, Delivery deliver);
    void loadData(const QByteArray &bytes, Delivery deliver);

private:
    Worker &m_worker;
    picturefile::Extent m_extent;
    Reader m_read;
};
