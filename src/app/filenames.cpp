#include "filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>

namespace {

const QString descriptors = QStringLiteral("/proc/self/fd/");

} // namespace

QString openablePath(const QByteArray &name)
{
    const QString decoded = QFile::decodeName(name);
    if (name.isEmpty() || QFile::encodeName(decoded) == name)
        return decoded;
    // O_PATH reads nothing: a FIFO does not block here, and the loader's
    // checks see the file as it is.
    const int fd = ::open(name.constData(), O_PATH | O_CLOEXEC);
    return fd < 0 ? decoded : descriptors + QString::number(fd);
}

QString openablePath(const QUrl &url)
{
    return openablePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString shownName(const QString &path)
{
    if (path.startsWith(descriptors))
        return QDir::toNativeSeparators(QFileInfo(path).symLinkTarget());
    return QDir::toNativeSeparators(path);
}
