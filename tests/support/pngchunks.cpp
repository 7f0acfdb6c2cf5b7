/*
 * Builds PNG chunks from bytes, with zlib's CRC.
 */
#include "pngchunks.h"

#include <zlib.h>

namespace testsupport {

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

QByteArray pngChunk(const QByteArray &typeAndData)
{
    // The length leaves out the four type bytes, the CRC covers them: "IEND" alone has length 0.
    // At least those four must be given.
    const auto *data = reinterpret_cast<const Bytef *>(typeAndData.constData());
    return bigEndian(quint32(typeAndData.size() - 4)) + typeAndData
        + bigEndian(quint32(crc32(0, data, uInt(typeAndData.size()))));
}

} // namespace testsupport
