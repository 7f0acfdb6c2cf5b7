// What presses of the default 5 x 5 cells must make of a picture, by the
// cell-by-cell reference, for the end-to-end tests.
// Usage: apply_brush IN OUT X Y [X Y ...]
#include "reference.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 5 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: apply_brush IN OUT X Y [X Y ...]\n");
        return 2;
    }
    QImage image = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return 1;
    for (int i = 3; i + 1 < argc; i += 2)
        image = testsupport::brushReference(image, {std::atoi(argv[i]), std::atoi(argv[i + 1])}, 5,
                                            5);
    return image.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
