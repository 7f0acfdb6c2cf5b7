#include "restart.h"

#include "platform/platform.h"

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The new instance inherits one end of a socket pair, whose number it finds
// in this environment variable beside a token (so it still starts with no
// arguments), and reports there. No other process can reach the pair. This
// instance puts the token on the pair first: a variable that outlived its
// restart (copied into a shell, say) names a descriptor that does not hold
// it, and the new instance then writes nothing anywhere.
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
    const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16)
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        window.show(); // no new instance: keep this one and its design
        return;
    }
    if (::send(ends[0], token.constData(), std::size_t(token.size()), MSG_NOSIGNAL)
        != token.size()) {
        ::close(ends[0]);
        ::close(ends[1]);
        window.show();
        return;
    }
    ::fcntl(ends[1], F_SETFD, 0); // the one descriptor the new instance inherits
    const std::optional<qint64> pid = platform.startDetached(
        program, {handoverVariable, QString::number(ends[1]) + ':' + QString::fromLatin1(token)});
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

std::optional<Handover> takeHandover()
{
    const QString value = qEnvironmentVariable(handoverVariable);
    qunsetenv(handoverVariable);
    bool isNumber = false;
    const int descriptor = value.section(':', 0, 0).toInt(&isNumber);
    const QByteArray token = value.section(':', 1).toLatin1();
    if (!isNumber || token.isEmpty())
        return std::nullopt;
    return Handover{descriptor, token};
}

void reportShownToRestarter(const std::optional<Handover> &handover)
{
    if (!handover)
        return;
    // Only a socket that holds the token is the restarting instance's; the
    // token is looked at, not taken, until it is known to be ours.
    struct stat info { };
    if (::fstat(handover->descriptor, &info) != 0 || !S_ISSOCK(info.st_mode))
        return;
    const QByteArray &token = handover->token;
    QByteArray held(token.size() + 1, 0);
    const ssize_t count = ::recv(handover->descriptor, held.data(), std::size_t(held.size()),
                                 MSG_PEEK | MSG_DONTWAIT);
    if (count != token.size() || !held.startsWith(token))
        return;
    ::recv(handover->descriptor, held.data(), std::size_t(count), MSG_DONTWAIT);
    // Should the send fail, the other instance finds the pair closed
    // unreported and treats this one as silent.
    if (::send(handover->descriptor, shownMessage.data(), std::size_t(shownMessage.size()),
               MSG_NOSIGNAL)
        < 0)
        qWarning("brimlow: could not report to the instance that restarted it");
    ::close(handover->descriptor);
}
