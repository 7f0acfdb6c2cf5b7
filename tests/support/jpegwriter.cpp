/*
 * Feeds libjpeg one row at a time, each pixel asked of a colour function, so memory grows with the
 * width and not the height. The choice of scans only changes the script set between the defaults
 * and the start of compression. Two ready colour functions compute a pixel from its position
 * alone.
 */
#include "jpegwriter.h"

#include <QDebug>
#include <QFile>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace testsupport {
namespace {

// A valid progression of about 2,100 scans: the DC bits, then each AC
// coefficient of each component bit by bit, from the top bit down. Decoders
// go over the whole picture once per scan, which makes the file slow to open.
std::vector<jpeg_scan_info> thousandsOfScans(int components)
{
    constexpr int topBit = 10; // the largest shift libjpeg allows
    std::vector<jpeg_scan_info> scans;
    auto add = [&](std::initializer_list<int> comps, int ss, int se, int ah, int al) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = int(comps.size());
        int i = 0;
        for (int c : comps)
            scan.component_index[i++] = c;
        scan.Ss = ss;
        scan.Se = se;
        scan.Ah = ah;
        scan.Al = al;
        scans.push_back(scan);
    };
    // The first pass sends the DC values shifted down by 10 bits, then ten passes add a bit each:
    // 11 scans.
    add({0, 1, 2}, 0, 0, 0, topBit);
    for (int bit = topBit; bit > 0; --bit)
        add({0, 1, 2}, 0, 0, bit, bit - 1);
    // A progressive AC scan may hold only one component, hence the loop: 63 coefficients of 11
    // scans each make 693 per component, 2,079 for three.
    for (int c = 0; c < components; ++c)
        for (int k = 1; k < 64; ++k) {
            add({c}, k, k, 0, topBit);
            for (int bit = topBit; bit > 0; --bit)
                add({c}, k, k, bit, bit - 1);
        }
    return scans;
}

} // namespace

QRgb squares(int x, int y)
{
    // Unsigned, so that large products wrap around. Square (1, 0) gives 73856093, or 0x0466F45D,
    // hence red 93, green 244, blue 102.
    const unsigned h = unsigned(x / 64) * 73856093u ^ unsigned(y / 64) * 19349663u;
    return qRgb(int(h & 0xFF), int((h >> 8) & 0xFF), int((h >> 16) & 0xFF));
}

QRgb smooth(int x, int y)
{
    return qRgb(x / 8 % 256, y / 8 % 256, (x + y) / 16 % 256);
}

bool writeJpeg(const QString &path, QSize size, const Colour &colour, Scans scans)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        qWarning() << "cannot write" << path;
        return false;
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Declared out here because cinfo keeps a pointer into it until compression is finished.
    std::vector<jpeg_scan_info> script;
    if (scans == Scans::Progressive) {
        jpeg_simple_progression(&cinfo);
    } else if (scans == Scans::Thousands) {
        script = thousandsOfScans(cinfo.num_components);
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> line(std::size_t(size.width()) * 3);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb c = colour(x, y);
            line[std::size_t(x) * 3] = JSAMPLE(qRed(c));
            line[std::size_t(x) * 3 + 1] = JSAMPLE(qGreen(c));
            line[std::size_t(x) * 3 + 2] = JSAMPLE(qBlue(c));
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    return std::fclose(file) == 0;
}

} // namespace testsupport
