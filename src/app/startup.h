#pragma once

class MainWindow;
class Platform;

// Binds the window's events and brings it up; the created event fires here.
void start(MainWindow &window, Platform &platform);
// The whole life of the program: start, then the event loop until the window
// is gone. Returns the exit code.
int run(Platform &platform);
