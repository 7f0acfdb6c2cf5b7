/*
 * Turns each load into a job for the worker: the job reads the picture, watching its own cancelled
 * flag, and the result goes to the delivery callback.
 */
#include "loader.h"

#include "work/worker.h"

PictureLoader::PictureLoader(Worker &worker, picturefile::Extent extent, Reader read)
    : m_worker(worker)
    , m_extent(extent)
    , m_read(std::move(read))
{ }

void PictureLoader::load(const QString &path, Delivery deliver)
{
    // Captured by value, so the job needs neither this loader nor the caller's arguments to
    // outlive the call.
    m_worker.start<picturefile::ReadResult>(
        [read = m_read, path, extent = m_extent](WorkState &work) {
            return read(path, extent, &work.cancelled);
        },
        std::move(deliver));
}

void PictureLoader::loadData(const QByteArray &bytes, Delivery deliver)
{
    m_worker.start<picturefile::ReadResult>(
        [bytes, extent = m_extent](WorkState &work) {
            // Bypasses m_read, which serves paths only.
            return picturefile::readData(bytes, extent, &work.cancelled);
        },
        std::move(deliver));
}
