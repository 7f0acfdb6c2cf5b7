#include "platform/platform.h"
#include "startup.h"
#include "ui/resources.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <thread>

int main(int argc, char **argv)
{
    // Fontconfig reads its configuration and caches before the first text is
    // measured, which costs about as much as building the window; do it on
    // another core while Qt connects to the display.
    std::thread fontconfig([] { FcInit(); });
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brimlow");
    QApplication::setDesktopFileName("example.quenlor.Brimlow");
    QApplication::setWindowIcon(resources::programIcon());
    installQtTranslation();
    fontconfig.join();
    QtPlatform platform;
    // "Open with" from a file manager passes the picture; nothing else is read.
    return run(platform, QApplication::arguments().value(1));
}
