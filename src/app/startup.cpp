#include "startup.h"

#include "bindings.h"
#include "mosaic/history.h"
#include "pictures/loader.h"
#include "restart.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

void installQtTranslation()
{
    auto *translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void start(MainWindow &window, Platform &platform, const QString &file)
{
    bindEvents(window, platform);
    // Kept from now on: a restart then starts this program even after an
    // update has replaced the file.
    QCoreApplication::applicationFilePath();
    window.open();
    reportShownToRestarter();
    if (!file.isEmpty()) {
        window.pictureLoader()->load(file);
        // The picture shown at start is no step of the history.
        QObject::connect(
            window.pictureLoader(), &PictureLoader::loaded, window.history(),
            [history = window.history()] { history->clear(); }, Qt::SingleShotConnection);
    }
}

int run(Platform &platform, const QString &file)
{
    MainWindow window(MainWindow::Showing::WhileBuilt);
    start(window, platform, file);
    return QApplication::exec();
}
