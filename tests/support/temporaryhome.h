#pragma once

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

// A home folder of the test's own, with a Pictures folder, for as long as
// this lives; the real one comes back after.
class TemporaryHome {
public:
    TemporaryHome()
        : m_realHome(qgetenv("HOME"))
    {
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        QDir(m_home.path()).mkpath("Pictures");
    }
    ~TemporaryHome() { qputenv("HOME", m_realHome); }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_home.path(); }
    QString filePath(const QString &name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
    QByteArray m_realHome;
};

} // namespace testsupport
