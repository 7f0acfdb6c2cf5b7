#include "startup.h"

#include "bindings.h"
#include "handlers.h"
#include "program.h"
#include "restart.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <csignal>
#include <cstdlib>

void installQtTranslation()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void start(Program &program, Platform &platform, const QStringList &files)
{
    const std::optional<Handover> handover = takeHandover();
    bindEvents(program, platform);
    program.window.open(); // opens the home page
    reportShownToRestarter(handover);
    if (!files.isEmpty())
        openAtStart(program, platform, files);
}

int run(Platform &platform, const QStringList &files)
{
    // A report into a pipe whose reader has gone is an error to handle, not
    // the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    Program program;
    start(program, platform, files);
    const int code = QApplication::exec();
    // A decode may sit in a read that never returns: the window is closed,
    // and nothing of the program may wait for it.
    if (program.worker.endAndSayWhetherThreadsRun()) {
        Redactor::endHelpers();
        std::_Exit(code);
    }
    return code;
}
