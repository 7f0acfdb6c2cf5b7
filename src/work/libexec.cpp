#include "libexec.h"

#include <QFileInfo>

QString libexecFile(const QString &name)
{
    // The running executable, whether or not a QCoreApplication exists.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(executable).absolutePath() + QStringLiteral("/../libexec/brimlow/") + name;
}
