#include "redactor.h"

#include "work/worker.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// The helper says so when memory ran out (helper.cpp).
constexpr int outOfMemoryStatus = 3;
// No plan comes near this; a helper that sends more sends garbage.
constexpr qsizetype longestPlan = 64 * 1024 * 1024;

QString outOfMemory()
{
    return QStringLiteral("内存不足，无法完成自动打码，图片没有改动。");
}

QString brokenOff()
{
    return QStringLiteral("自动打码意外中止，图片没有改动。");
}

qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly))
        for (const QByteArray &line : meminfo.readAll().split('\n'))
            if (line.startsWith("MemAvailable:"))
                return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return qint64(4) << 30;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    { }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    { }
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Shared memory for the canvas in grey, one byte a pixel and no padding.
Descriptor sharedMemory(qsizetype size)
{
    Descriptor memory(::memfd_create("brimlow-canvas", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (memory.get() < 0 || ::ftruncate(memory.get(), off_t(size)) != 0)
        return Descriptor();
    return memory;
}

// Writes the canvas in grey into the shared memory and seals it: the helper
// can only read it. False once the run is cancelled, or where memory fails.
bool writeGrey(const QImage &canvas, int memory, const std::atomic_bool &cancelled)
{
    const qsizetype size = qsizetype(canvas.width()) * canvas.height();
    void *mapped
        = ::mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (mapped == MAP_FAILED)
        return false;
    auto *grey = static_cast<uchar *>(mapped);
    // Turned grey a band at a time, as Qt does it, straight into the shared
    // memory: the window's process holds no grey copy of its own.
    constexpr int band = 256;
    for (int top = 0; top < canvas.height() && !cancelled; top += band) {
        const int rows = std::min(band, canvas.height() - top);
        const QImage part = QImage(canvas.constScanLine(top), canvas.width(), rows,
                                   canvas.bytesPerLine(), canvas.format())
                                .convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < rows; ++y)
            std::memcpy(grey + qsizetype(top + y) * canvas.width(), part.constScanLine(y),
                        std::size_t(canvas.width()));
    }
    ::munmap(mapped, std::size_t(size));
    return !cancelled
        && ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL)
        == 0;
}

// Starts the helper with the picture as descriptor 3, `ready` as its input
// (which ends once the picture is whole) and the pipe `output` as its output.
// Returns its process id, or -1.
pid_t startHelper(const QString &helper, QSize size, int picture, int ready, int output,
                  qint64 memoryLimit)
{
    const QByteArray program = QFile::encodeName(helper);
    QByteArray arguments[] = {program, QByteArray::number(size.width()),
                              QByteArray::number(size.height()), QByteArray::number(memoryLimit)};
    char *argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                    arguments[3].data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ready, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, picture, 3);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    pid_t pid = -1;
    const int failure = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return failure == 0 ? pid : -1;
}

void reap(pid_t helper)
{
    while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) { }
}

// What the helper writes until it ends, unless the run is cancelled first:
// then it is killed at once.
QByteArray readUntilEnd(int output, pid_t helper, const std::atomic_bool &cancelled, bool *killed)
{
    QByteArray said;
    pollfd watched{output, POLLIN, 0};
    for (;;) {
        if (cancelled || said.size() > longestPlan) {
            ::kill(helper, SIGKILL);
            *killed = true;
            return said;
        }
        if (::poll(&watched, 1, 50) <= 0)
            continue;
        char chunk[65536];
        const ssize_t count = ::read(output, chunk, sizeof chunk);
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
            return said;
        if (count > 0)
            said.append(chunk, count);
    }
}

// The helper starts first: it loads its engines while the canvas turns grey.
// The canvas is let go of as soon as the helper has its copy: a press after
// Escape must not copy the whole canvas because this still shares it.
Redactor::Result run(const QString &helper, QImage &canvas, qint64 memoryLimit,
                     const std::atomic_bool &cancelled)
{
    const QSize size = canvas.size();
    const Descriptor picture = sharedMemory(qsizetype(size.width()) * size.height());
    int outputEnds[2], readyEnds[2];
    if (picture.get() < 0 || ::pipe2(outputEnds, O_CLOEXEC) != 0)
        return {{}, outOfMemory()};
    Descriptor output(outputEnds[0]), input(outputEnds[1]);
    if (::pipe2(readyEnds, O_CLOEXEC) != 0)
        return {{}, outOfMemory()};
    Descriptor ready(readyEnds[1]), readyInput(readyEnds[0]);
    const pid_t pid
        = startHelper(helper, size, picture.get(), readyInput.get(), input.get(), memoryLimit);
    input.reset();
    readyInput.reset();
    if (pid < 0)
        return {{}, QStringLiteral("找不到自动打码的辅助程序“%1”，图片没有改动。").arg(helper)};
    const bool written = writeGrey(canvas, picture.get(), cancelled);
    canvas = QImage();
    if (!written) {
        ::kill(pid, SIGKILL);
        reap(pid);
        return cancelled ? Redactor::Result{} : Redactor::Result{{}, outOfMemory()};
    }
    ready.reset();
    bool killed = false;
    const QByteArray said = readUntilEnd(output.get(), pid, cancelled, &killed);
    // A whole plan is the helper's last word: what remains is its memory
    // being taken apart (tens of milliseconds), which nothing here waits for.
    if (!killed)
        if (const std::optional<redaction::Plan> plan = redaction::fromJson(said, size)) {
            std::thread(reap, pid).detach();
            return {*plan, {}};
        }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    if (killed)
        return {{}, brokenOff()};
    // Memory ran out where the helper says so, where the kernel killed it
    // (SIGKILL from no one here), or where it crashed near its limit.
    const bool nearLimit = qint64(usage.ru_maxrss) * 1024 > memoryLimit / 4 * 3;
    if ((WIFEXITED(status) && WEXITSTATUS(status) == outOfMemoryStatus)
        || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || nearLimit)))
        return {{}, outOfMemory()};
    return {{}, brokenOff()};
}

} // namespace

Redactor::Redactor(Worker &worker, Settings settings)
    : m_worker(worker)
    , m_settings(std::move(settings))
{ }

void Redactor::start(const QImage &canvas, std::function<void(const Result &)> deliver)
{
    const qint64 limit
        = m_settings.memoryLimit > 0 ? m_settings.memoryLimit : availableMemory() / 4 * 3;
    m_worker.start<Result>(
        [helper = m_settings.helper, canvas = QImage(canvas), limit](WorkState &work) mutable {
            return run(helper, canvas, limit, work.cancelled);
        },
        std::move(deliver), {.escapeCancels = true});
}
