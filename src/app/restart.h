#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Platform;
class QWidget;

// Replaces this instance with a fresh one of the program at that path. This
// one ends only once the new one says its window is shown; should the new one
// end or stay silent instead, the window comes back with its design. While a
// restart is under way the window is hidden, and further clicks (queued
// before it hid) do nothing.
void restart(QWidget &window, Platform &platform, const QString &program);

// In an instance started by a restart: where to report, and the token that
// shows it is the restarting instance's.
struct Handover {
    int descriptor = -1;
    QByteArray token;
};
// Takes the hand-over out of the environment, before this instance starts any
// program that would inherit it. Nothing in one the user started.
std::optional<Handover> takeHandover();
// Tells the instance that started this one that the window is shown.
void reportShownToRestarter(const std::optional<Handover> &handover);
