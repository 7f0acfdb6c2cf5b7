#include "saver.h"

#include "work/worker.h"
#include "writing.h"

void PictureSaver::save(const QImage &image, const QString &path,
                        std::function<void(const Saved &)> saved)
{
    m_worker.start<Saved>(
        [image, path](const std::atomic_bool &) {
            const QString error = picturefile::write(image, path);
            return Saved{error, error.isEmpty() && picturefile::decodesTo(path, image.size())};
        },
        std::move(saved), {.finishesBeforeExit = true});
}

void PictureSaver::encodePng(const QImage &image, std::function<void(const Encoded &)> encoded)
{
    m_worker.start<Encoded>(
        [image](const std::atomic_bool &) {
            Encoded result;
            result.bytes = picturefile::encode(image, "png", &result.error);
            return result;
        },
        std::move(encoded));
}
