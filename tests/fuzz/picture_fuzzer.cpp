// Arbitrary bytes as a picture file, through the program's own path: read the
// file, set as the board's picture, paint a few presses, encode as saving does.
#include "design/design.h"
#include "pictures/reading.h"
#include "pictures/writing.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

// Each input goes through a file, in memory where there is a tmpfs for it.
const QString &inputPath()
{
    static const QString path = (QDir("/dev/shm").exists() ? QString("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/brimlow-fuzz-%1").arg(QCoreApplication::applicationPid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false"); // every bad input would say why
    static QApplication app(*argc, *argv);
    inputPath();
    std::atexit([] { QFile::remove(inputPath()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString &path = inputPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        __builtin_trap();
    file.close();
    Design design;
    const picturefile::ReadResult result = picturefile::read(path, Design::boardSize);
    if (!result.picture.isNull())
        design.setPicture(result.picture, {path, result.fullSize});

    // Presses and counts taken from the input, one of them huge, then undone.
    const std::size_t h = qHash(bytes);
    design.press(QPoint(int(h % 851), int((h >> 10) % 543)), {5, 5});
    design.press(QPoint(int((h >> 20) % 851), int((h >> 30) % 543)),
                 {std::int64_t(h >> 48) % 300, std::int64_t(h >> 40) % 300});
    design.press(QPoint(0, 0), {std::int64_t{1} << 62, std::int64_t{1} << 62});
    design.undo();

    // Encoded as 保存整张图片 and Ctrl+C encode it: the picture alone, not
    // the board's margin around it (a picture of 64511 × 1 lies on a canvas
    // of 70 MP, whose encoding takes minutes under the sanitizers).
    static const QByteArray formats[] = {"jpeg", "png", "bmp", "webp", "tiff"};
    QString error;
    picturefile::encode(design.canvas().copy(design.pictureArea()), formats[h % 5], &error);
    return 0;
}
