#include "startup.h"

#include "bindings.h"
#include "restart.h"
#include "ui/mainwindow.h"

#include <QApplication>

void start(MainWindow &window, Platform &platform)
{
    bindEvents(window, platform);
    // Kept from now on: a restart then starts this program even after an
    // update has replaced the file.
    QCoreApplication::applicationFilePath();
    window.open();
    reportShownToRestarter();
}

int run(Platform &platform)
{
    MainWindow window;
    start(window, platform);
    return QApplication::exec();
}
