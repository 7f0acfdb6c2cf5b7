#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A memory figure of a process ("VmHWM", "VmRSS") from /proc/PID/status, in
// KiB; PID may be "self". 0 where the process or the figure is not there.
inline long statusKiB(const QString &pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}
