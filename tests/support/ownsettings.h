#pragma once

#include <QTemporaryDir>

namespace testsupport {

// What a test's run keeps in the program's settings (the file dialogs'
// filters) goes to a folder made afresh for the run and gone after it:
// never the user's settings, nor those of an earlier run. Settings find
// their folder once, at their first use, which comes after this.
inline const QTemporaryDir settingsFolder;
inline const bool settingsOfTheRunAlone
    = qputenv("XDG_CONFIG_HOME", settingsFolder.path().toUtf8());

} // namespace testsupport
