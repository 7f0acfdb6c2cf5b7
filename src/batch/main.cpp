// brimlow-batch: 自动打码 from a command line, for many pictures at once.
#include "batch.h"
#include "redaction/redactor.h"
#include "work/libexec.h"
#include "work/worker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSaveFile>
#include <QThread>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <thread>
#include <unistd.h>

namespace {

// Exit statuses, as the README lists them.
constexpr int allHandled = 0;
// Also the status when the report cannot be written, even if every picture went well.
constexpr int someFailed = 1;
constexpr int wrongUse = 2;
constexpr int somethingFound = 3; // --check

// At namespace scope because a signal handler receives nothing but the signal's number; the jobs
// reach the same object, by reference, through batch::handle.
WorkState stop; // cancelled by SIGINT and SIGTERM

void stopAll(int)
{
    // Sets the flag and nothing more, since a handler may interrupt any code, a print or an
    // allocation included. The jobs notice it between pictures, and main prints the message after
    // joining them.
    stop.cancelled = true;
}

const char usage[] = "用法：brimlow-batch [-o 文件夹] [--suffix 文字] [--report 文件.json] "
                     "[--jobs N] [--overwrite] [--check] [-r] 路径...\n";

int usageError(const QString &what)
{
    // The text goes in as an argument, not as the format, so a percent sign in what the user typed
    // is printed as it is.
    std::fprintf(stderr, "brimlow-batch：%s\n%s", qPrintable(what), usage);
    return wrongUse;
}

QString said(const batch::Outcome &outcome)
{
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // a status is added. Failed leaves the switch for the return below it.
    switch (outcome.status) {
    case batch::Status::Written:
        return QStringLiteral("已写入“%1”").arg(outcome.input.output);
    case batch::Status::Unchanged:
        return QStringLiteral("没有需要遮盖的内容");
    case batch::Status::Found:
        return QStringLiteral("有需要遮盖的内容");
    case batch::Status::Skipped:
        return QStringLiteral("跳过：") + outcome.reason;
    case batch::Status::Failed:
        break;
    }
    return QStringLiteral("失败：") + outcome.reason;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brimlow-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIMLOW_VERSION));
    // Qt's own reasons (a picture it cannot read) in Chinese, as the window
    // gives them.
    QTranslator qtTexts;
    // If the texts do not load, Qt's messages stay in their built-in language and the run goes on.
    // The translator is not owned by the application, so it has to live as long as main does.
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("为图片自动打码，每张图片写成“原名_打码”放在原图旁边或指定的文件夹里。"));
    const QCommandLineOption output({"o", "output"}, QStringLiteral("写到这个文件夹，保留子文件夹"),
                                    QStringLiteral("文件夹"));
    const QCommandLineOption suffix("suffix", QStringLiteral("加在文件名后的文字（默认 _打码）"),
                                    QStringLiteral("文字"), QStringLiteral("_打码"));
    const QCommandLineOption reportFile("report", QStringLiteral("把每张图片的结果写成 JSON"),
                                        QStringLiteral("文件"));
    const QCommandLineOption jobs("jobs", QStringLiteral("同时处理的图片数"), QStringLiteral("N"));
    const QCommandLineOption overwrite("overwrite", QStringLiteral("替换已经存在的输出文件"));
    const QCommandLineOption check(
        "check", QStringLiteral("只检查，不写文件；有需要遮盖的内容时退出码为 3"));
    const QCommandLineOption recursive({"r", "recursive"},
                                       QStringLiteral("也处理子文件夹里的图片"));
    parser.addOptions({output, suffix, reportFile, jobs, overwrite, check, recursive});
    parser.addPositionalArgument(QStringLiteral("路径"), QStringLiteral("图片或放图片的文件夹"),
                                 QStringLiteral("路径..."));
    parser.addHelpOption();
    parser.addVersionOption();
    // parse() rather than process(), which would print and exit by itself: a bad option gets the
    // usage text and status 2. The price is that help and version are handled by hand below. Both
    // calls end the program, and they come before the check for paths so that --help works alone.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(allHandled);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    batch::Options options;
    options.paths = parser.positionalArguments();
    options.outputFolder = parser.value(output);
    options.suffix = parser.value(suffix);
    options.recursive = parser.isSet(recursive);
    options.overwrite = parser.isSet(overwrite);
    options.check = parser.isSet(check);
    // Two cores for each picture at once: one reads while the other lays
    // out, loads or writes.
    const int cores = QThread::idealThreadCount();
    // Without --jobs, 8 cores give 4 jobs; a single core gives 1 / 2 = 0, raised to 1.
    options.jobs = std::max(1, cores / 2);
    if (parser.isSet(jobs)) {
        bool number = false;
        options.jobs = parser.value(jobs).toInt(&number);
        // toInt clears the flag for text that is no number or does not fit an int, so "x", "0" and
        // "65" are all refused, while 64 is accepted.
        if (!number || options.jobs < 1 || options.jobs > 64)
            return usageError(QStringLiteral("--jobs 要一个 1 到 64 的数"));
    }
    if (options.paths.isEmpty())
        return usageError(QStringLiteral("没有给出图片或文件夹"));
    // With neither a folder nor a suffix, a copy would bear its original's name in the original's
    // folder. A check writes nothing, so it may have both empty.
    if (options.outputFolder.isEmpty() && options.suffix.isEmpty() && !options.check)
        return usageError(QStringLiteral("没有 -o 时 --suffix 不能为空：原图不会被覆盖"));

    // Pictures are covered as many at once as there are cores for.
    stop.oneThread = true;

    struct sigaction action { };
    // From here a signal no longer ends the program at once. One that arrives while the inputs are
    // being listed is remembered, and the jobs then take no picture.
    action.sa_handler = stopAll;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    const QList<batch::Input> inputs = batch::inputsOf(options);

    // Each job takes the next picture, with a helper of its own that serves
    // it one after another and reads with an engine of each language for
    // each core it has to itself; what each says goes out a line at a time,
    // in the order they end. The largest files go first: a large photo
    // taken last would be read alone while the other jobs wait for it.
    Redactor::Settings redaction{libexecFile(QStringLiteral("brimlow-redact"))};
    // No more helpers than pictures, and at least 1 even with no pictures, because the next two
    // lines divide by it.
    const int helpers = int(std::clamp<qsizetype>(inputs.size(), 1, options.jobs));
    // Three quarters of the available memory, shared evenly: with 16 GiB and 4 helpers, 3 GiB
    // each.
    redaction.memoryLimit = Redactor::availableMemory() / 4 * 3 / helpers;
    // 16 cores and 3 helpers give 5, held to 4; 8 cores and 16 helpers give 0, raised to 1.
    redaction.engines = std::clamp(cores / helpers, 1, 4);
    // Holds indexes into inputs. Only this list is sorted, so inputs, bytes and done keep sharing
    // one index and the report follows the order of the inputs, not the order of finishing.
    QList<qsizetype> order(inputs.size());
    std::iota(order.begin(), order.end(), 0);
    QList<qint64> bytes;
    for (const batch::Input &input : inputs)
        bytes.append(QFileInfo(input.path).size());
    // Stable, so files of equal size keep the order of the inputs. A path that does not exist has
    // size 0 and goes last.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return bytes[a] > bytes[b]; });
    // Given its full size before the threads start: each job then writes to a slot of its own and
    // needs no lock, and nothing moves the slots meanwhile.
    QList<batch::Outcome> done(inputs.size());
    std::atomic<qsizetype> next = 0, finished = 0;
    std::mutex saying;
    std::vector<std::thread> workers;
    for (int j = 0; j < helpers && !inputs.isEmpty(); ++j)
        workers.emplace_back([&] {
            Redactor::Session helper(redaction);
            // The atomic increment hands each position to one job only. Jobs that find the list
            // used up still raise next beyond its end, which does no harm.
            for (qsizetype k = next++; k < inputs.size() && !stop.cancelled; k = next++) {
                const qsizetype i = order[k];
                done[i] = batch::handle(inputs[i], options, helper, stop);
                // Held until the line is printed, with the count raised under it, so lines do not
                // mix and their numbers go up one by one.
                const std::lock_guard lock(saying);
                std::fprintf(stderr, "[%lld/%lld] %s：%s\n", qlonglong(++finished),
                             qlonglong(inputs.size()), qPrintable(inputs[i].path),
                             qPrintable(said(done[i])));
            }
        });
    // The threads hold references to main's locals, and done may be read only once they have all
    // ended.
    for (std::thread &worker : workers)
        worker.join();
    // Tested before the report and the statuses: pictures not reached still hold a default
    // Outcome, whose status is Failed, and would be reported as failures.
    if (stop.cancelled) {
        Redactor::endHelpers();
        std::fprintf(stderr, "brimlow-batch：已停止，写完的文件保留，没有写完的不会留下\n");
        return 128 + SIGINT;
    }
    const QList<batch::Outcome> &outcomes = done;

    if (parser.isSet(reportFile)) {
        QSaveFile report(parser.value(reportFile));
        // QSaveFile puts the new report in place only at commit(), so a failed open or write
        // leaves an earlier report of that name as it was.
        if (!report.open(QIODevice::WriteOnly) || report.write(batch::report(outcomes)) < 0
            || !report.commit()) {
            std::fprintf(stderr, "brimlow-batch：无法写入报告“%s”\n",
                         qPrintable(parser.value(reportFile)));
            return someFailed;
        }
    }
    const auto any = [&](batch::Status status) {
        // False for an empty list, so a run that found no pictures ends with 0.
        return std::any_of(outcomes.begin(), outcomes.end(),
                           [status](const batch::Outcome &o) { return o.status == status; });
    };
    if (any(batch::Status::Failed))
        return someFailed;
    // Comes after the test for failures: a check with one failed picture and one that needs
    // covering ends with 1, not 3.
    if (options.check && any(batch::Status::Found))
        return somethingFound;
    return allHandled;
}
