#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// A file's name as the system hands it over, in bytes, as a path that the
// program can open whatever the bytes are. A name that is no text in the
// locale's encoding (names from GBK archives, say) is opened by its bytes and
// reached through its descriptor, which stays open while the program runs.
QString openablePath(const QByteArray &name);
// The same for a local file's URL, as a drop or a copied file names it.
QString openablePath(const QUrl &url);
// How a path is shown to the user: the file's own name for one reached
// through its descriptor.
QString shownName(const QString &path);
