// The module that reads HEIC/HEIF and AVIF through libheif, loaded by the
// program once it first opens such a file (heif.cpp).
#include "heif.h"

#include <QIODevice>

#include <libheif/heif.h>

#include <memory>

namespace {

template <typename T, void (*Free)(T *)> struct Freer {
    void operator()(T *p) const { Free(p); }
};
using Context = std::unique_ptr<heif_context, Freer<heif_context, heif_context_free>>;
using Handle
    = std::unique_ptr<heif_image_handle, Freer<const heif_image_handle, heif_image_handle_release>>;
using Image = std::unique_ptr<heif_image, Freer<const heif_image, heif_image_release>>;

heif::Decoded read(QIODevice &device, qint64 pixelBytesLimit)
{
    const QByteArray bytes = device.readAll();
    Context context(heif_context_alloc());
    // libheif refuses pictures wider than 32768 pixels before it says their
    // size; the size is judged here, against what a canvas may take.
    heif_context_set_maximum_image_size_limit(context.get(), 1 << 20);
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                   std::size_t(bytes.size()), nullptr)
            .code
        != heif_error_Ok)
        return {};
    heif_image_handle *primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return {};
    const Handle handle(primary);
    const QSize size(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    if (qint64(size.width()) * size.height() * 4 > pixelBytesLimit)
        return {{}, size};

    // Rotation and mirroring are applied as the file says: the picture comes
    // out upright, as a JPEG does by its EXIF orientation.
    heif_image *decoded = nullptr;
    if (heif_decode_image(primary, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          nullptr)
            .code
        != heif_error_Ok)
        return {{}, size};
    const Image image(decoded);
    int stride = 0;
    const uint8_t *pixels
        = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int shownWidth = heif_image_get_width(decoded, heif_channel_interleaved);
    const int shownHeight = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!pixels || shownWidth <= 0 || shownHeight <= 0)
        return {{}, size};
    return {QImage(pixels, shownWidth, shownHeight, stride, QImage::Format_RGBA8888).copy(), size};
}

} // namespace

extern "C" Q_DECL_EXPORT bool brimlow_heif_can_read(const char *start, int size)
{
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(start), size)
        == heif_filetype_yes_supported;
}

extern "C" Q_DECL_EXPORT void brimlow_heif_read(QIODevice *device, qint64 pixelBytesLimit,
                                                heif::Decoded *decoded)
{
    *decoded = read(*device, pixelBytesLimit);
}
