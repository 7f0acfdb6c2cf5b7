#pragma once

#include <QByteArray>

namespace testsupport {

QByteArray bigEndian(quint32 value);
// A PNG chunk: its length, `typeAndData` and their CRC.
QByteArray pngChunk(const QByteArray &typeAndData);

} // namespace testsupport
