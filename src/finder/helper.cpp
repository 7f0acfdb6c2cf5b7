// brimlow-redact: 自动打码's look at a picture, in a process of its own.
// Usage: brimlow-redact WIDTH HEIGHT MEMORY-LIMIT, with the picture in grey,
// one byte a pixel, as descriptor 3; the plan is written to standard output
// as JSON. Exits 3 when memory runs out.
#include "look.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int outOfMemoryStatus = 3;

[[noreturn]] void outOfMemory()
{
    std::_Exit(outOfMemoryStatus);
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
    // The engines load while the picture is mapped.
    finder::Readers readers;

    struct stat picture { };
    const qint64 size = width * height;
    if (::fstat(3, &picture) != 0 || picture.st_size < size)
        return 2;
    const void *pixels = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, 3, 0);
    if (pixels == MAP_FAILED)
        return 2;
    const QImage grey(static_cast<const uchar *>(pixels), int(width), int(height), int(width),
                      QImage::Format_Grayscale8);
    const QByteArray json = redaction::toJson(lookAt(readers, grey));
    const bool written = std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout)
            == std::size_t(json.size())
        && std::fflush(stdout) == 0;
    // Nothing is left to free: the engines (a twentieth of a second to take
    // apart) go with the process.
    std::_Exit(written ? 0 : 1);
}
