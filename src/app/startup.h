#pragma once

class Platform;
struct Program;

#include <QStringList>

// Every text of the program is Chinese, so Qt's own texts (dialogs, buttons,
// menus, reasons) and its numbers, sizes and dates are Chinese too, whatever
// the locale. Without Qt's translation file its texts stay English and
// nothing else changes.
void installQtTranslation();
// Binds the window's events and brings it up; the created event fires here.
// A file given starts loading as the picture, in place of the sample; of
// several, the user is asked what to do with them all.
void start(Program &program, Platform &platform, const QStringList &files = {});
// The whole life of the program: start, then the event loop until the window
// is gone. Returns the exit code.
int run(Platform &platform, const QStringList &files);
