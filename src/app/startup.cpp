#include "startup.h"

#include "bindings.h"
#include "handlers.h"
#include "program.h"
#include "restart.h"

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

void start(Program &program, Platform &platform, const QString &file)
{
    bindEvents(program, platform);
    program.window.open();
    reportShownToRestarter();
    if (!file.isEmpty())
        openAtStart(program, platform, file);
}

int run(Platform &platform, const QString &file)
{
    Program program;
    start(program, platform, file);
    return QApplication::exec();
}
