/*
 * Runs saving and PNG encoding as worker tasks, each holding its own QImage handle and returning a
 * result struct meant for the caller's callback.
 */
#include "saver.h"

#include "png.h"
#include "work/worker.h"
#include "writing.h"

#include <utility>

void PictureSaver::save(const QImage &image, const QString &path,
                        std::function<void(const Saved &)> saved)
{
    m_worker.start<Saved>(
        [image = QImage(image), path](WorkState &work) mutable {
            const QString error = picturefile::write(image, path, &work);
            // Let go of the picture before the task ends: cancelling waits for that.
            const QSize size = std::exchange(image, {}).size();
            // A failed write skips the read-back, so readBack stays false beside an error; false
            // with an empty error means the file was written but did not decode to the size noted
            // above.
            return Saved{error, error.isEmpty() && picturefile::decodesTo(path, size)};
        },
        std::move(saved),
        {.escapeCancels = true,
         .finishesBeforeExit = true,
         .sharesThePicture = true,
         .progress = QStringLiteral("正在保存图片…")});
}

void PictureSaver::encodePng(const QImage &image, std::function<void(const Encoded &)> encoded)
{
    // Unlike save(), this leaves finishesBeforeExit unset: no file is being replaced here.
    m_worker.start<Encoded>(
        [image = QImage(image)](WorkState &work) mutable {
            // Deflated for speed: another program takes the bytes at once.
            Encoded result;
            // The exchange empties the task's handle, so its share of the picture ends with this
            // statement.
            result.bytes = picturefile::encodePng(std::exchange(image, {}), 1, &work);
            if (result.bytes.isEmpty())
                result.error = Worker::outOfMemory();
            return result;
        },
        std::move(encoded),
        {.escapeCancels = true,
         .sharesThePicture = true,
         .progress = QStringLiteral("正在复制图片…")});
}
