#pragma once

#include <QImage>
#include <QString>

namespace testsupport {

enum class HeifCodec { Hevc, Av1 }; // HEIC, AVIF

// Writes `picture` as it is stored, with the rotation and mirroring boxes
// that tell a reader to show it as EXIF orientation `orientation` (1 to 8)
// says. Returns false, with a warning, when it cannot.
bool writeHeif(const QString &path, const QImage &picture, HeifCodec codec, int orientation = 1);

} // namespace testsupport
