#include "saver.h"

#include "png.h"
#include "work/worker.h"
#include "writing.h"

void PictureSaver::save(const QImage &image, const QString &path,
                        std::function<void(const Saved &)> saved)
{
    m_worker.start<Saved>(
        [image, path](WorkState &work) {
            const QString error = picturefile::write(image, path, &work);
            return Saved{error, error.isEmpty() && picturefile::decodesTo(path, image.size())};
        },
        std::move(saved),
        {.escapeCancels = true,
         .finishesBeforeExit = true,
         .progress = QStringLiteral("正在保存图片…")});
}

void PictureSaver::encodePng(const QImage &image, std::function<void(const Encoded &)> encoded)
{
    m_worker.start<Encoded>(
        [image](WorkState &work) {
            // Deflated for speed: another program takes the bytes at once.
            Encoded result;
            result.bytes = picturefile::encodePng(image, 1, &work);
            if (result.bytes.isEmpty())
                result.error = Worker::outOfMemory();
            return result;
        },
        std::move(encoded), {.escapeCancels = true, .progress = QStringLiteral("正在复制图片…")});
}
