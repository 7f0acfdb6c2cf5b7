// Writes a JPEG of 3000 x 2250 that is valid but slow to open: about 2,100
// scans, each a pass over the whole picture. Usage: write_slow_jpeg OUT
#include "jpegwriter.h"

#include <QString>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    return testsupport::writeJpeg(QString::fromLocal8Bit(argv[1]), {3000, 2250},
                                  testsupport::smooth, testsupport::Scans::Thousands)
        ? 0
        : 1;
}
