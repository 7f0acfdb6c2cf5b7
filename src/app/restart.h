#pragma once

class Platform;
class QString;
class QWidget;

// Replaces this instance with a fresh one of the program at that path. This one
// ends only once the new one says its window is shown; should the new one
// end or stay silent instead, the window comes back with its design.
void restart(QWidget &window, Platform &platform, const QString &program);

// In an instance started by a restart: tells the instance that started it
// that the window is shown. Does nothing in one the user started.
void reportShownToRestarter();
