#pragma once

class Platform;
class QWidget;

// Replaces this instance with a fresh one of the same program.
void restart(QWidget &window, Platform &platform);
