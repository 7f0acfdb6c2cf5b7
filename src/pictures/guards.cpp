/*
 * Limits what a decode can cost by looking at a file's structure first. PngWithoutText streams a
 * PNG while nextChunk() seeks past its text, so the reader sees one continuous file.
 * progressiveCoefficientBytes() walks a JPEG's markers to its first frame header and works out the
 * memory from the dimensions and sampling factors there, without decoding anything.
 */
#include "guards.h"

#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace picturefile {

PngWithoutText::PngWithoutText(QIODevice &source)
    : m_source(source)
{
    open(QIODevice::ReadOnly);
}

// Drains the pending header first, then the m_passing bytes behind it, and asks for another chunk
// only when both are spent. A small maxSize may stop it anywhere; the two members carry the rest
// to the next call.
qint64 PngWithoutText::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize) {
        if (!m_header.isEmpty()) {
            const qint64 count = std::min<qint64>(m_header.size(), maxSize - done);
            std::memcpy(data + done, m_header.constData(), std::size_t(count));
            m_header.remove(0, count);
            done += count;
        } else if (m_passing > 0) {
            const qint64 count = m_source.read(data + done, std::min(m_passing, maxSize - done));
            if (count <= 0)
                break;
            done += count;
            m_passing -= count;
        } else if (!nextChunk()) {
            break;
        }
    }
    // Bytes gathered before the source ended are delivered first; the end is reported once a call
    // gathers none.
    return done > 0 ? done : -1;
}

// Reads the next chunk's header; a chunk of text is skipped whole.
bool PngWithoutText::nextChunk()
{
    for (;;) {
        QByteArray header = m_source.read(8);
        if (header.size() != 8)
            return false;
        // The length field counts the data alone: a 13-byte IHDR leaves 13 + 4 = 17 bytes.
        // Widening before the addition keeps a length near 2^32 from wrapping.
        const qint64 rest = qint64(qFromBigEndian<quint32>(header.constData())) + 4; // and CRC
        const QByteArray type = header.mid(4);
        if (type != "tEXt" && type != "zTXt" && type != "iTXt") {
            m_header = header;
            m_passing = rest;
            return true;
        }
        if (!m_source.seek(m_source.pos() + rest))
            return false;
    }
}

qint64 progressiveCoefficientBytes(QIODevice &device)
{
    const qint64 start = device.pos();
    const auto rewind = qScopeGuard([&] { device.seek(start); });
    // Going through uchar keeps 0xFF as 255, distinct from the -1 that means no byte was left.
    const auto byte = [&]() -> int {
        char c = 0;
        return device.getChar(&c) ? int(uchar(c)) : -1;
    };
    const auto word = [&]() -> int {
        const int high = byte();
        const int low = byte();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    };
    const auto ceilDiv = [](qint64 n, qint64 d) { return (n + d - 1) / d; };
    if (device.isSequential() || byte() != 0xFF || byte() != 0xD8)
        return 0;
    for (;;) {
        int marker = byte();
        if (marker != 0xFF)
            return 0;
        while (marker == 0xFF) // fill bytes
            marker = byte();
        if (marker < 0 || marker == 0xD9 || marker == 0xDA) // the end, or the data before a frame
            return 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) // markers without a length
            continue;
        const int length = word();
        if (length < 2)
            return 0;
        // C4, C8 and CC lie inside the frame range but are not frames: Huffman tables, a reserved
        // marker and arithmetic conditioning.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (!frame) {
            // The length includes its own two bytes, which are already read.
            if (!device.seek(device.pos() + length - 2))
                return 0;
            continue;
        }
        if (marker != 0xC2 && marker != 0xC6 && marker != 0xCA && marker != 0xCE)
            return 0; // not progressive
        byte(); // precision
        const qint64 height = word();
        const qint64 width = word();
        const int components = byte();
        if (height <= 0 || width <= 0 || components <= 0)
            return 0;
        std::vector<std::pair<int, int>> sampling;
        int widest = 1, tallest = 1;
        for (int i = 0; i < components; ++i) {
            byte(); // component id
            const int factors = byte();
            byte(); // quantisation table
            if (factors < 0)
                return 0;
            // One byte holds both factors: 0x21 is 2 across and 1 down. A zero is raised to 1.
            sampling.emplace_back(std::max(1, factors >> 4), std::max(1, factors & 15));
            widest = std::max(widest, sampling.back().first);
            tallest = std::max(tallest, sampling.back().second);
        }
        // For 1000 x 600 with factors 2x2, 1x1, 1x1: the first component has 125 * 75 blocks, the
        // others 63 * 38 each, so 14163 blocks * 128 = 1812864 bytes.
        qint64 bytes = 0;
        for (const auto &[across, down] : sampling)
            bytes += ceilDiv(ceilDiv(width * across, widest), 8)
                * ceilDiv(ceilDiv(height * down, tallest), 8) * 64 * 2;
        return bytes;
    }
}

} // namespace picturefile
