// brimlow-redact: 自动打码's look at a picture, or at one after another, in a
// process of its own, spoken to as redaction/protocol.h says.
#include "look.h"
#include "redaction/protocol.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

namespace protocol = redaction::protocol;

[[noreturn]] void outOfMemory()
{
    std::_Exit(protocol::outOfMemory);
}

// Ends this process once the program that started it has ended: its end of
// the life descriptor is gone then, whichever of its threads started us.
void endWithTheProgram()
{
    std::thread([] {
        pollfd life{protocol::life, POLLIN, 0};
        while (::poll(&life, 1, -1) < 0 && errno == EINTR) { }
        std::_Exit(protocol::wrongUse);
    }).detach();
}

// Writes the plan for the picture of that size and ends.
[[noreturn]] void lookAtThePicture(qint64 width, qint64 height)
{
    // The engines load while the picture is made and mapped.
    finder::Readers readers(finder::Readers::enginesFor(width * height));
    finder::Faces faces(finder::Faces::besideTheHelper());
    for (char ignored[64];;)
        if (const ssize_t count = ::read(STDIN_FILENO, ignored, sizeof ignored);
            count == 0 || (count < 0 && errno != EINTR))
            break;

    struct stat picture { };
    const qint64 size = width * height * protocol::bytesPerPixel;
    if (::fstat(protocol::picture, &picture) != 0 || picture.st_size < size)
        std::_Exit(protocol::wrongUse);
    const void *pixels
        = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, protocol::picture, 0);
    if (pixels == MAP_FAILED)
        std::_Exit(protocol::wrongUse);
    const QImage grey(static_cast<const uchar *>(pixels), int(width), int(height), int(width),
                      QImage::Format_Grayscale8);
    const QByteArray json = redaction::toJson(lookAt(readers, faces, grey));
    const bool written = std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout)
            == std::size_t(json.size())
        && std::fclose(stdout) == 0;
    // Nothing is left to free: the engines (a twentieth of a second to take
    // apart) go with the process, whose output has ended already.
    std::_Exit(written ? 0 : 1);
}

// Writes the plan for each picture asked for, until the requests end.
[[noreturn]] void lookAtPictures(int engines, qint64 limit)
{
    finder::Readers readers(engines);
    finder::Faces faces(finder::Faces::besideTheHelper());
    // A picture comes a quarter of a megabyte at a time.
    std::setvbuf(stdin, nullptr, _IOFBF, 256 * 1024);
    for (;;) {
        char header[64];
        int length = 0;
        for (int c; length < int(sizeof header) - 1 && (c = std::getc(stdin)) != '\n';) {
            if (c == EOF)
                std::_Exit(length == 0 ? 0 : protocol::wrongUse);
            header[length++] = char(c);
        }
        const QList<QByteArray> size = QByteArray(header, length).split(' ');
        const qint64 width = size.value(0).toLongLong(), height = size.value(1).toLongLong();
        if (size.size() != 2 || width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX
            || width * height * protocol::bytesPerPixel > limit)
            std::_Exit(protocol::wrongUse);
        QImage grey(int(width), int(height), QImage::Format_Grayscale8);
        if (grey.isNull())
            outOfMemory();
        for (int y = 0; y < grey.height(); ++y)
            if (std::fread(grey.scanLine(y), 1, std::size_t(width), stdin) != std::size_t(width))
                std::_Exit(protocol::wrongUse);
        const QByteArray json = redaction::toJson(lookAt(readers, faces, grey));
        grey = QImage();
        if (std::printf("%lld\n", qlonglong(json.size())) < 0
            || std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout)
                != std::size_t(json.size())
            || std::fflush(stdout) != 0)
            std::_Exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    struct stat life { };
    const bool serving = argc == 5 && QByteArray(argv[2]) == protocol::serve;
    if (argc != 5 || QByteArray(argv[1]).toInt() != protocol::version
        || ::fstat(protocol::life, &life) != 0 || !S_ISFIFO(life.st_mode))
        return protocol::wrongUse;
    endWithTheProgram();
    bool number = false;
    const int engines = serving ? QByteArray(argv[3]).toInt(&number) : 0;
    const qint64 width = serving ? 1 : QByteArray(argv[2]).toLongLong();
    const qint64 height = serving ? 1 : QByteArray(argv[3]).toLongLong();
    const qint64 limit = QByteArray(argv[4]).toLongLong();
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX || limit <= 0
        || (serving && (!number || engines < 0 || engines > protocol::mostEngines)))
        return protocol::wrongUse;
#ifndef __SANITIZE_ADDRESS__ // which reserves terabytes for itself, all counted
    const rlimit memory{rlim_t(limit), rlim_t(limit)};
    ::setrlimit(RLIMIT_DATA, &memory);
#endif
    std::set_new_handler(outOfMemory);
    try {
        if (serving)
            lookAtPictures(engines, limit);
        lookAtThePicture(width, height);
    } catch (const std::system_error &) {
        outOfMemory(); // no thread would start: their stacks count against the limit
    }
}
