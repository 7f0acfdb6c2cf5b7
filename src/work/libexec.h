#pragma once

#include <QString>

// The helper programs and modules the program starts or loads live in
// libexec/brimlow beside its bin/ folder, installed as in the build tree.
QString libexecFile(const QString &name);
