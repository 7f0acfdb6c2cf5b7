#include "loader.h"

#include "work/worker.h"

PictureLoader::PictureLoader(Worker &worker, picturefile::Extent extent, Reader read)
    : m_worker(worker)
    , m_extent(extent)
    , m_read(std::move(read))
{ }

void PictureLoader::load(const QString &path, Delivery deliver)
{
    m_worker.start<picturefile::ReadResult>(
        [read = m_read, path, extent = m_extent](const std::atomic_bool &cancelled) {
            return read(path, extent, &cancelled);
        },
        std::move(deliver));
}

void PictureLoader::loadData(const QByteArray &bytes, Delivery deliver)
{
    m_worker.start<picturefile::ReadResult>(
        [bytes, extent = m_extent](const std::atomic_bool &cancelled) {
            return picturefile::readData(bytes, extent, &cancelled);
        },
        std::move(deliver));
}
