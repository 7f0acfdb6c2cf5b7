#include "restart.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QWidget>

void restart(QWidget &window, Platform &platform)
{
    window.hide();
    platform.after(2000, &window, [&window, &platform] {
        if (platform.startDetached(QCoreApplication::applicationFilePath()))
            platform.quit();
        else
            window.show(); // no new instance: keep this one and its design
    });
}
