#include "restart.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QWidget>

namespace {

// Names the local socket on which the new instance reports. An environment
// variable, so the new instance still starts with no arguments.
constexpr char handoverVariable[] = "BRIMLOW_HANDOVER";
constexpr QByteArrayView shownMessage = "shown\n";
constexpr int pollMs = 100;
constexpr int silentLimitMs = 10000;

// Waits for the new instance: quits once it reports, brings the window back
// once it has ended or stayed silent too long.
void watchNewInstance(QWidget &window, Platform &platform, QLocalServer *server, qint64 pid,
                      int waitedMs)
{
    if (!platform.isRunning(pid) || waitedMs >= silentLimitMs) {
        delete server;
        window.show();
        return;
    }
    platform.after(pollMs, server, [&window, &platform, server, pid, waitedMs] {
        watchNewInstance(window, platform, server, pid, waitedMs + pollMs);
    });
}

void handOver(QWidget &window, Platform &platform)
{
    auto *server = new QLocalServer(&window);
    server->setSocketOptions(QLocalServer::UserAccessOption); // no other user can end us
    const QString name = QStringLiteral("brimlow-restart-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate());
    const std::optional<qint64> pid = server->listen(name)
        ? platform.startDetached(QCoreApplication::applicationFilePath(),
                                 {handoverVariable, server->fullServerName()})
        : std::nullopt;
    if (!pid) {
        delete server;
        window.show(); // no new instance: keep this one and its design
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, &platform] {
        QLocalSocket *socket = server->nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, server, [socket, server, &platform] {
            if (socket->readAll().contains(shownMessage)) {
                server->deleteLater(); // stops the watch
                platform.quit();
            }
        });
    });
    watchNewInstance(window, platform, server, *pid, 0);
}

} // namespace

void restart(QWidget &window, Platform &platform)
{
    window.hide();
    platform.after(2000, &window, [&window, &platform] { handOver(window, platform); });
}

void reportShownToRestarter()
{
    const QString name = qEnvironmentVariable(handoverVariable);
    if (name.isEmpty())
        return;
    qunsetenv(handoverVariable); // not for the programs this one starts
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(1000)) {
        socket.write(shownMessage.data(), shownMessage.size());
        socket.waitForBytesWritten(1000);
    }
}
