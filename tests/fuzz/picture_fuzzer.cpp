// Arbitrary bytes as a picture file, through the program's own path: decode,
// set as the board's picture, paint a few presses, encode as saving does.
#include "mosaic/board.h"
#include "pictures/picturefile.h"

#include <QApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false"); // every bad input would say why
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Board board;
    const picturefile::ReadResult result = picturefile::decode(bytes, Board::imageSize);
    if (!result.picture.isNull())
        board.setPicture(result.picture);

    // Presses and counts taken from the input, one of them huge.
    const std::size_t h = qHash(bytes);
    board.paintCells(QPoint(int(h % 851), int((h >> 10) % 543)), 5, 5);
    board.paintCells(QPoint(int((h >> 20) % 851), int((h >> 30) % 543)),
                     std::int64_t(h >> 40) % 300, std::int64_t(h >> 48) % 300);
    board.paintCells(QPoint(0, 0), std::int64_t{1} << 62, std::int64_t{1} << 62);

    static const QByteArray formats[] = {"jpeg", "png", "bmp"};
    QString error;
    picturefile::encode(board.image(), formats[h % 3], &error);
    return 0;
}
