#pragma once

#include <optional>

class Platform;
class QString;
class QWidget;

// Replaces this instance with a fresh one of the program at that path. While
// it is under way the window is hidden, and further clicks (queued before it
// hid) do nothing. This one
// ends only once the new one says its window is shown; should the new one
// end or stay silent instead, the window comes back with its design.
void restart(QWidget &window, Platform &platform, const QString &program);

// In an instance started by a restart: takes the descriptor to report on out
// of the environment, before this instance starts any program that would
// inherit it. Nothing in one the user started.
std::optional<int> takeHandover();
// Tells the instance that started this one that the window is shown.
void reportShownToRestarter(std::optional<int> handover);
