#include "restart.h"

#include "platform/platform.h"

#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The new instance inherits the writing end of a pipe, whose number it finds
// in this environment variable (so it still starts with no arguments), and
// reports there. No other process can reach the pipe.
constexpr char handoverVariable[] = "BRIMLOW_HANDOVER";
constexpr QByteArrayView shownMessage = "shown\n";
constexpr int pollMs = 100;
constexpr int silentLimitMs = 10000;

// Waits for the new instance: quits once it reports, brings the window back
// once it has ended or stayed silent too long.
void watchNewInstance(QWidget &window, Platform &platform, QSocketNotifier *report, qint64 pid,
                      int waitedMs)
{
    if (!platform.isRunning(pid) || waitedMs >= silentLimitMs) {
        delete report;
        window.show();
        return;
    }
    platform.after(pollMs, report, [&window, &platform, report, pid, waitedMs] {
        watchNewInstance(window, platform, report, pid, waitedMs + pollMs);
    });
}

void handOver(QWidget &window, Platform &platform, const QString &program)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        window.show(); // no new instance: keep this one and its design
        return;
    }
    ::fcntl(ends[1], F_SETFD, 0); // the one descriptor the new instance inherits
    const std::optional<qint64> pid
        = platform.startDetached(program, {handoverVariable, QString::number(ends[1])});
    ::close(ends[1]);
    if (!pid) {
        ::close(ends[0]);
        window.show();
        return;
    }
    auto *report = new QSocketNotifier(ends[0], QSocketNotifier::Read, &window);
    QObject::connect(report, &QObject::destroyed, [readEnd = ends[0]] { ::close(readEnd); });
    QObject::connect(report, &QSocketNotifier::activated, report, [report, &platform] {
        char received[64];
        const ssize_t count = ::read(report->socket(), received, sizeof received);
        if (count > 0 && QByteArrayView(received, count).contains(shownMessage)) {
            report->deleteLater(); // stops the watch
            platform.quit();
        } else if (count <= 0) {
            report->setEnabled(false); // closed unreported: the watch sees it end
        }
    });
    watchNewInstance(window, platform, report, *pid, 0);
}

} // namespace

void restart(QWidget &window, Platform &platform, const QString &program)
{
    if (window.isHidden())
        return;
    window.hide();
    platform.after(2000, &window,
                   [&window, &platform, program] { handOver(window, platform, program); });
}

std::optional<int> takeHandover()
{
    bool isNumber = false;
    const int writeEnd = qEnvironmentVariable(handoverVariable).toInt(&isNumber);
    qunsetenv(handoverVariable);
    if (!isNumber)
        return std::nullopt;
    return writeEnd;
}

void reportShownToRestarter(std::optional<int> handover)
{
    if (!handover)
        return;
    // Only ever a pipe: a number set by anything else names no file of ours.
    struct stat info { };
    if (::fstat(*handover, &info) != 0 || !S_ISFIFO(info.st_mode))
        return;
    // Should the write fail, the other instance finds the pipe closed
    // unreported and treats this one as silent.
    if (::write(*handover, shownMessage.data(), shownMessage.size()) < 0)
        qWarning("brimlow: could not report to the instance that restarted it");
    ::close(*handover);
}
