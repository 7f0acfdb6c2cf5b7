// brimlow-redact: 自动打码's look at a picture, in a process of its own.
// Usage: brimlow-redact WIDTH HEIGHT MEMORY-LIMIT, with the picture in grey,
// one byte a pixel, as descriptor 3, whole once standard input ends; the
// plan is written to standard output as JSON. Exits 3 when memory runs out.
#include "look.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int outOfMemoryStatus = 3;

[[noreturn]] void outOfMemory()
{
    std::_Exit(outOfMemoryStatus);
}

// Writes the plan for the picture of that size and ends.
[[noreturn]] void lookAtThePicture(qint64 width, qint64 height)
{
    // The engines load while the picture is made and mapped.
    finder::Readers readers;
    for (char ignored[64];;)
        if (const ssize_t count = ::read(STDIN_FILENO, ignored, sizeof ignored);
            count == 0 || (count < 0 && errno != EINTR))
            break;

    struct stat picture { };
    const qint64 size = width * height;
    if (::fstat(3, &picture) != 0 || picture.st_size < size)
        std::_Exit(2);
    const void *pixels = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, 3, 0);
    if (pixels == MAP_FAILED)
        std::_Exit(2);
    const QImage grey(static_cast<const uchar *>(pixels), int(width), int(height), int(width),
                      QImage::Format_Grayscale8);
    const QByteArray json = redaction::toJson(lookAt(readers, grey));
    const bool written = std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout)
            == std::size_t(json.size())
        && std::fclose(stdout) == 0;
    // Nothing is left to free: the engines (a twentieth of a second to take
    // apart) go with the process, whose output has ended already.
    std::_Exit(written ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    // Ends with the program that started it, however that ends.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 4 || ::getppid() != parent)
        return 2;
    const qint64 width = QByteArray(argv[1]).toLongLong();
    const qint64 height = QByteArray(argv[2]).toLongLong();
    const qint64 limit = QByteArray(argv[3]).toLongLong();
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX || limit <= 0)
        return 2;
#ifndef __SANITIZE_ADDRESS__ // which reserves terabytes for itself, all counted
    const rlimit memory{rlim_t(limit), rlim_t(limit)};
    ::setrlimit(RLIMIT_DATA, &memory);
#endif
    std::set_new_handler(outOfMemory);
    try {
        lookAtThePicture(width, height);
    } catch (const std::system_error &) {
        outOfMemory(); // no thread would start: their stacks count against the limit
    }
}
