#include "redactor.h"

#include "protocol.h"
#include "work/worker.h"

#include <QDeadlineTimer>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace {

// No plan comes near this (an item takes about 200 bytes); a helper that
// sends more sends garbage, and is stopped before the window parses it.
constexpr qsizetype longestPlan = 4 * 1024 * 1024;
// How long a helper may take to end once its output has, or to close its
// output once it has ended; then it, and whatever it started, is killed.
constexpr int endingMs = 1000;

QString outOfMemory()
{
    return QStringLiteral("内存不足，无法完成自动打码，图片没有改动。");
}

QString brokenOff()
{
    return QStringLiteral("自动打码意外中止，图片没有改动。");
}

QString notFound(const QString &helper)
{
    return QStringLiteral("找不到自动打码的辅助程序“%1”，图片没有改动。").arg(helper);
}

} // namespace

qint64 Redactor::availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly))
        for (const QByteArray &line : meminfo.readAll().split('\n'))
            if (line.startsWith("MemAvailable:"))
                return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return qint64(4) << 30;
}

namespace {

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

// Hands each row of the canvas, turned grey, to `take(y, row)` while it says
// true: turned a band at a time, as Qt does it, so that the window's process
// never holds a grey copy of the whole canvas. False once cancelled, or
// where `take` says no.
template <typename Take>
bool eachGreyRow(const QImage &canvas, const std::atomic_bool &cancelled, Take take)
{
    constexpr int band = 256;
    for (int top = 0; top < canvas.height(); top += band) {
        if (cancelled)
            return false;
        const int rows = std::min(band, canvas.height() - top);
        const QImage part = QImage(canvas.constScanLine(top), canvas.width(), rows,
                                   canvas.bytesPerLine(), canvas.format())
                                .convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < rows; ++y)
            if (!take(top + y, part.constScanLine(y)))
                return false;
    }
    return !cancelled;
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
    const bool written = eachGreyRow(canvas, cancelled, [&](int y, const uchar *row) {
        std::memcpy(grey + qsizetype(y) * canvas.width(), row, std::size_t(canvas.width()));
        return true;
    });
    ::munmap(mapped, std::size_t(size));
    return written
        && ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL)
        == 0;
}

// The read end of a pipe whose write end this process keeps until it ends:
// every helper gets it as its life descriptor.
int lifeOfThisProcess()
{
    static const int life = [] {
        int ends[2];
        return ::pipe2(ends, O_CLOEXEC) == 0 ? ends[0] : -1;
    }();
    return life;
}

// The process groups of the helpers that are running, so that none outlives
// the program.
struct Helpers {
    std::mutex mutex;
    std::set<pid_t> groups;
    void add(pid_t group)
    {
        const std::lock_guard lock(mutex);
        groups.insert(group);
    }
    void remove(pid_t group)
    {
        const std::lock_guard lock(mutex);
        groups.erase(group);
    }
    void killAll()
    {
        const std::lock_guard lock(mutex);
        for (const pid_t group : groups)
            ::kill(-group, SIGKILL);
    }
};

Helpers &helpers()
{
    static Helpers *const all = new Helpers; // used by threads nothing waits for at exit
    return *all;
}

// Starts the helper with these arguments in a process group of its own, each
// descriptor given as the one the protocol names (see protocol.h), and the
// life descriptor. Returns its process id, or -1.
pid_t startHelper(const QString &helper, QList<QByteArray> arguments,
                  std::initializer_list<std::pair<int, int>> descriptors)
{
    const QByteArray program = QFile::encodeName(helper);
    arguments.prepend(QByteArray::number(redaction::protocol::version));
    arguments.prepend(program);
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    for (const auto &[from, to] : descriptors)
        ::posix_spawn_file_actions_adddup2(&actions, from, to);
    ::posix_spawn_file_actions_adddup2(&actions, lifeOfThisProcess(), redaction::protocol::life);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, redaction::protocol::life + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failure
        = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        return -1;
    helpers().add(pid);
    return pid;
}

// Kills the helper and all it started; its process stays to be reaped.
void killHelper(pid_t helper)
{
    ::kill(-helper, SIGKILL);
}

// Whether the helper has ended, without reaping it.
bool hasEnded(pid_t helper)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(helper), &info, WEXITED | WNOHANG | WNOWAIT) == 0
        && info.si_pid == helper;
}

void reap(pid_t helper, int *status = nullptr, rusage *usage = nullptr)
{
    int ignored = 0;
    while (::wait4(helper, status ? status : &ignored, 0, usage) < 0 && errno == EINTR) { }
    helpers().remove(helper);
}

// What the helper said: its plan, once whole; or that it had to be killed.
struct Heard {
    std::optional<redaction::Plan> plan;
    bool killed = false;
};

// Listens to the helper until its output ends, or until it has written a
// whole plan and then falls quiet. It is killed at once when the run is
// cancelled or it says too much, when what it said stays unfinished for a
// second, and when it has ended but something it started keeps its output
// open.
Heard listen(int output, pid_t helper, QSize picture, const std::atomic_bool &cancelled)
{
    QByteArray said;
    pollfd watched{output, POLLIN, 0};
    bool newSinceTried = false;
    std::optional<QDeadlineTimer> endedAt, quietSince;
    for (;;) {
        if (cancelled || said.size() > longestPlan || (endedAt && endedAt->hasExpired())) {
            killHelper(helper);
            return {std::nullopt, true};
        }
        const int ready = ::poll(&watched, 1, 50);
        if (ready == 0) {
            if (newSinceTried)
                if (std::optional<redaction::Plan> plan = redaction::fromJson(said, picture))
                    return {std::move(plan)}; // a whole plan, its output still open
            // The helper writes its plan at once, when whole: what it has
            // said and then left unfinished for a while is no plan.
            if (newSinceTried)
                quietSince = QDeadlineTimer(endingMs);
            newSinceTried = false;
            if (!endedAt && hasEnded(helper))
                endedAt = QDeadlineTimer(endingMs);
            else if (!endedAt && quietSince && quietSince->hasExpired())
                endedAt = QDeadlineTimer(0);
        }
        if (ready <= 0)
            continue;
        char chunk[65536];
        const ssize_t count = ::read(output, chunk, sizeof chunk);
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
            return {redaction::fromJson(said, picture)};
        if (count > 0) {
            said.append(chunk, count);
            newSinceTried = true;
        }
    }
}

// Waits for the helper to end, a moment at most unless it is cancelled,
// then kills it and all it started; its exit status and resources used.
// False when it had to be killed.
bool waitForEnd(pid_t helper, const std::atomic_bool &cancelled, int *status, rusage *usage)
{
    const QDeadlineTimer deadline(endingMs);
    while (!hasEnded(helper) && !cancelled && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool ended = hasEnded(helper);
    killHelper(helper); // what it started, if nothing else
    reap(helper, status, usage);
    return ended;
}

// Why a helper that gave no plan gave none, once it has ended (or been killed
// after a moment): memory ran out where the helper says so, where the kernel
// killed it (SIGKILL from no one here), or where it crashed near its limit.
QString whyItEnded(pid_t helper, qint64 memoryLimit, const std::atomic_bool &cancelled)
{
    int status = 0;
    rusage usage{};
    if (!waitForEnd(helper, cancelled, &status, &usage) || cancelled)
        return brokenOff();
    const bool nearLimit = qint64(usage.ru_maxrss) * 1024 > memoryLimit / 4 * 3;
    if ((WIFEXITED(status) && WEXITSTATUS(status) == redaction::protocol::outOfMemory)
        || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || nearLimit)))
        return outOfMemory();
    return brokenOff();
}

// The helper starts first: it loads its engines while the canvas turns grey.
// The canvas is let go of as soon as the helper has its copy: a press after
// Escape must not copy the whole canvas because this still shares it.
Redactor::Result run(const QString &helper, QImage &canvas, qint64 memoryLimit,
                     const std::atomic_bool &cancelled)
{
    const QSize size = canvas.size();
    const Descriptor picture = sharedMemory(qsizetype(size.width()) * size.height()
                                            * redaction::protocol::bytesPerPixel);
    int outputEnds[2], readyEnds[2];
    if (picture.get() < 0 || ::pipe2(outputEnds, O_CLOEXEC) != 0)
        return {{}, outOfMemory()};
    Descriptor output(outputEnds[0]), input(outputEnds[1]);
    if (::pipe2(readyEnds, O_CLOEXEC) != 0)
        return {{}, outOfMemory()};
    Descriptor ready(readyEnds[1]), readyInput(readyEnds[0]);
    const pid_t pid
        = startHelper(helper,
                      {QByteArray::number(size.width()), QByteArray::number(size.height()),
                       QByteArray::number(memoryLimit)},
                      {{readyInput.get(), STDIN_FILENO},
                       {input.get(), STDOUT_FILENO},
                       {picture.get(), redaction::protocol::picture}});
    input.reset();
    readyInput.reset();
    if (pid < 0)
        return {{}, notFound(helper)};
    const bool written = writeGrey(canvas, picture.get(), cancelled);
    canvas = QImage();
    if (!written) {
        killHelper(pid);
        reap(pid);
        return cancelled ? Redactor::Result{} : Redactor::Result{{}, outOfMemory()};
    }
    ready.reset();
    Heard heard = listen(output.get(), pid, size, cancelled);
    // A whole plan is the helper's last word: what remains is its memory
    // being taken apart (tens of milliseconds), which nothing here waits for.
    // Whatever it started goes with it.
    if (heard.plan) {
        std::thread([pid] {
            killHelper(pid);
            reap(pid);
        }).detach();
        return {std::move(*heard.plan), {}};
    }
    if (heard.killed) {
        killHelper(pid);
        reap(pid);
        return {{}, brokenOff()};
    }
    return {{}, whyItEnded(pid, memoryLimit, cancelled)};
}

} // namespace

Redactor::Redactor(Worker &worker, Settings settings)
    : m_worker(worker)
    , m_settings(std::move(settings))
{ }

Redactor::~Redactor()
{
    endHelpers();
}

void Redactor::endHelpers()
{
    helpers().killAll();
}

void Redactor::start(const QImage &canvas, std::function<void(const Result &)> deliver)
{
    m_worker.start<Result>(
        [settings = m_settings, canvas = QImage(canvas)](WorkState &work) mutable {
            return look(settings, std::move(canvas), work.cancelled);
        },
        std::move(deliver), {.escapeCancels = true});
}

Redactor::Result Redactor::look(const Settings &settings, QImage picture,
                                const std::atomic_bool &cancelled)
{
    const qint64 limit
        = settings.memoryLimit > 0 ? settings.memoryLimit : availableMemory() / 4 * 3;
    return run(settings.helper, picture, limit, cancelled);
}

namespace {

// Sends all of `bytes` on the socket, as much as it takes at a time (never
// waiting in send itself): false once the run is cancelled, or the helper
// has gone or speaks before it has the picture.
bool sendAll(int socket, const char *bytes, qsizetype size, const std::atomic_bool &cancelled)
{
    pollfd watched{socket, POLLOUT | POLLIN, 0};
    while (size > 0) {
        if (cancelled)
            return false;
        if (::poll(&watched, 1, 50) <= 0)
            continue;
        if (watched.revents & (POLLIN | POLLHUP | POLLERR))
            return false;
        const ssize_t sent = ::send(socket, bytes, std::size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (sent > 0) {
            bytes += sent;
            size -= sent;
        }
    }
    return true;
}

// The picture in grey, after its size.
bool sendGrey(int socket, const QImage &canvas, const std::atomic_bool &cancelled)
{
    const QByteArray header
        = QByteArray::number(canvas.width()) + ' ' + QByteArray::number(canvas.height()) + '\n';
    // A quarter of a megabyte at a time: a send for each row woke the
    // helper for each row.
    QByteArray rows;
    const qsizetype most = std::max<qsizetype>(canvas.width(), 256 * 1024);
    rows.reserve(most);
    return sendAll(socket, header.constData(), header.size(), cancelled)
        && eachGreyRow(canvas, cancelled, [&](int y, const uchar *row) {
               rows.append(reinterpret_cast<const char *>(row), canvas.width());
               if (rows.size() + canvas.width() <= most && y + 1 < canvas.height())
                   return true;
               const bool sent = sendAll(socket, rows.constData(), rows.size(), cancelled);
               rows.clear();
               return sent;
           });
}

// The helper's answer: a line with its length, then the plan. Nothing where
// the helper ends or is cancelled first, says more than a plan can be, or
// leaves its answer unfinished for a second. It may think as long as it
// needs before it begins.
std::optional<QByteArray> answerOn(int socket, const std::atomic_bool &cancelled)
{
    QByteArray said;
    qsizetype length = -1;
    pollfd watched{socket, POLLIN, 0};
    std::optional<QDeadlineTimer> quietUntil;
    for (;;) {
        if (cancelled || (quietUntil && quietUntil->hasExpired()))
            return std::nullopt;
        const int ready = ::poll(&watched, 1, 50);
        if (ready <= 0)
            continue;
        char chunk[65536];
        const ssize_t count = ::read(socket, chunk, sizeof chunk);
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
            return std::nullopt;
        if (count < 0)
            continue;
        said.append(chunk, count);
        quietUntil = QDeadlineTimer(endingMs);
        if (length < 0) {
            const qsizetype end = said.indexOf('\n');
            if (end < 0 && said.size() > 16)
                return std::nullopt;
            if (end < 0)
                continue;
            bool number = false;
            length = said.left(end).toLongLong(&number);
            if (!number || length < 0 || length > longestPlan)
                return std::nullopt;
            said.remove(0, end + 1);
        }
        if (said.size() > length)
            return std::nullopt; // nothing comes unasked
        if (said.size() == length)
            return said;
    }
}

} // namespace

Redactor::Session::Session(Settings settings)
    : m_settings(std::move(settings))
{ }

Redactor::Session::~Session()
{
    end();
}

void Redactor::Session::end()
{
    if (m_helper < 0)
        return;
    ::close(m_socket);
    killHelper(m_helper);
    reap(m_helper);
    m_socket = m_helper = -1;
}

Redactor::Result Redactor::Session::look(QImage picture, const std::atomic_bool &cancelled)
{
    if (m_helper < 0) {
        m_limit = m_settings.memoryLimit > 0 ? m_settings.memoryLimit : availableMemory() / 4 * 3;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return {{}, outOfMemory()};
        const Descriptor theirs(ends[1]);
        m_helper
            = startHelper(m_settings.helper,
                          {QByteArray(redaction::protocol::serve),
                           QByteArray::number(m_settings.engines), QByteArray::number(m_limit)},
                          {{theirs.get(), STDIN_FILENO}, {theirs.get(), STDOUT_FILENO}});
        if (m_helper < 0) {
            ::close(ends[0]);
            return {{}, notFound(m_settings.helper)};
        }
        m_socket = ends[0];
    }
    const QSize size = picture.size();
    const bool sent = sendGrey(m_socket, picture, cancelled);
    picture = QImage();
    const std::optional<QByteArray> answer
        = sent ? answerOn(m_socket, cancelled) : std::optional<QByteArray>();
    if (answer)
        if (std::optional<redaction::Plan> plan = redaction::fromJson(*answer, size))
            return {std::move(*plan), {}};
    // Whatever went wrong, this helper is done with: the next picture gets
    // another.
    if (answer || cancelled) {
        end();
        return cancelled ? Result{} : Result{{}, brokenOff()};
    }
    const pid_t helper = std::exchange(m_helper, -1);
    ::close(std::exchange(m_socket, -1));
    return {{}, whyItEnded(helper, m_limit, cancelled)};
}
