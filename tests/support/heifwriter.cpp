/*
 * Encodes a picture to a HEIF file through libheif: the pixels are copied into an image of the
 * library's own, encoded into a context, and the context is written out. The steps form a chain
 * that stops at the first error, with a warning. Success or not, control leaves by the one release
 * sequence at the end.
 */
#include "heifwriter.h"

#include <QDebug>

#include <libheif/heif.h>

#include <cstring>

namespace testsupport {

bool writeHeif(const QString &path, const QImage &picture, HeifCodec codec, int orientation)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    heif_encoding_options *options = heif_encoding_options_alloc();
    const auto failed = [&](const heif_error &error) {
        if (error.code == heif_error_Ok)
            return false;
        qWarning() << "cannot write" << path << ":" << error.message;
        return true;
    };
    bool written = false;
    if (!failed(heif_context_get_encoder_for_format(
            context, codec == HeifCodec::Av1 ? heif_compression_AV1 : heif_compression_HEVC,
            &encoder))
        && !failed(heif_encoder_set_lossy_quality(encoder, 95))
        && !failed(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                                     heif_chroma_interleaved_RGB, &image))
        && !failed(
            heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8))) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Row by row, since either side may pad its rows: a picture 10 pixels wide has 30 bytes of
        // colour, but stride can be larger.
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + y * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
        options->image_orientation = heif_orientation(orientation);
        written = !failed(heif_context_encode_image(context, image, encoder, options, nullptr))
            && !failed(heif_context_write_to_file(context, qPrintable(path)));
    }
    heif_encoding_options_free(options);
    // Still null when the chain stopped before creating it, as is the encoder below.
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return written;
}

} // namespace testsupport
