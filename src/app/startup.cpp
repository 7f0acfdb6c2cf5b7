#include "startup.h"

#include "bindings.h"
#include "ui/mainwindow.h"

#include <QApplication>

void start(MainWindow &window, Platform &platform)
{
    bindEvents(window, platform);
    window.open();
}

int run(Platform &platform)
{
    MainWindow window;
    start(window, platform);
    return QApplication::exec();
}
