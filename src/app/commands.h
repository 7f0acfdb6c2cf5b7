#pragma once

class Platform;
class QAction;
class QString;
struct Program;

// Makes every command of the window a QAction of it, from the table in
// commands.cpp: its text, its keys, which work in the whole window, and its
// handler; fills the picture menu with those it shows.
void addCommands(Program &program, Platform &platform);

// The command of that name (the action's objectName), as the table makes it.
QAction *command(const Program &program, const QString &name);
