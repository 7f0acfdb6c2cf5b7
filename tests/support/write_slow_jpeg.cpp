// Writes a JPEG that is valid but slow to open: about 2,100 scans, each a
// pass over the whole picture. Usage: write_slow_jpeg OUT [WIDTH HEIGHT]
#include "jpegwriter.h"

#include <QString>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 4)
        return 2;
    const QSize size
        = argc == 4 ? QSize(std::atoi(argv[2]), std::atoi(argv[3])) : QSize(3000, 2250);
    const auto soft
        = [](int x, int y) { return qRgb(x / 8 % 256, y / 8 % 256, (x + y) / 16 % 256); };
    return testsupport::writeJpeg(QString::fromLocal8Bit(argv[1]), size, soft,
                                  testsupport::Scans::Thousands)
        ? 0
        : 1;
}
