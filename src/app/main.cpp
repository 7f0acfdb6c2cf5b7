#include "filenames.h"
#include "platform/platform.h"
#include "startup.h"
#include "ui/resources.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brimlow");
    QApplication::setDesktopFileName("example.quenlor.Brimlow");
    QApplication::setWindowIcon(resources::programIcon());
    installQtTranslation();
    QtPlatform platform;
    // "Open with" from a file manager passes the pictures; nothing else is
    // read. Their names are taken as the bytes they are.
    QStringList files;
    for (int i = 1; i < argc; ++i)
        files.append(openablePath(QByteArray(argv[i])));
    return run(platform, files);
}
