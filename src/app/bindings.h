#pragma once

class MainWindow;
class Platform;

// Connects every unit event the program handles to its handler. No other
// event has one: the rest is Qt's default behaviour.
void bindEvents(MainWindow &window, Platform &platform);
