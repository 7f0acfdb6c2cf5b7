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
    // "Open with" from a file manager passes the picture; nothing else is
    // read. Its name is taken as the bytes it is.
    return run(platform, argc > 1 ? openablePath(QByteArray(argv[1])) : QString());
}
