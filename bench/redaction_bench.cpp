// 自动打码 as the program runs it (its helper process included) against the
// tesseract command line recognising the same picture with both languages,
// on sixteen screenshots of different kinds (tests/support/screens.cpp):
// wall time, repetitions interleaved, and then the peak memory of each.
#include "procstatus.h"
#include "redaction/redactor.h"
#include "support/screens.h"
#include "work/libexec.h"
#include "work/worker.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Screens of every kind and condition, with and without anything private:
// chats and group chats, orders, receipts, labels, tables, mail, messages,
// forms, accounts, English pages, light and dark, upright and askew.
constexpr int measured[] = {0, 1, 2, 7, 8, 9, 12, 14, 16, 19, 20, 22, 24, 26, 28, 31};

struct Picture {
    QString name;
    QString path;
};
QList<Picture> pictures;

Redactor::Result redact(const QImage &picture)
{
    static Worker worker;
    static Redactor redactor(worker, {libexecFile("brimlow-redact")});
    std::optional<Redactor::Result> result;
    redactor.start(picture, [&](const Redactor::Result &done) { result = done; });
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return *result;
}

void BM_AutoRedact(benchmark::State &state)
{
    const QImage picture(pictures[state.range(0)].path);
    for (auto _ : state)
        if (!redact(picture).error.isEmpty())
            state.SkipWithError("自动打码 failed");
    state.SetLabel(pictures[state.range(0)].name.toStdString());
}

void BM_TesseractCommand(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess tesseract;
        tesseract.start("tesseract", {pictures[state.range(0)].path, "-", "-l", "chi_sim+eng"});
        if (!tesseract.waitForFinished(120000) || tesseract.exitCode() != 0)
            state.SkipWithError("tesseract failed");
    }
    state.SetLabel(pictures[state.range(0)].name.toStdString());
}

// The peak resident memory of a process, in KiB, as it stands: its own
// high-water mark since it started (not its parent's, as wait4 would give
// for a program started by vfork).
long peakOf(qint64 pid)
{
    return statusKiB(QString::number(pid), "VmHWM");
}

// The process of that name this one has started, or 0.
qint64 childNamed(const QByteArray &name)
{
    const QByteArray parent = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QByteArray comm
            = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
        if (comm == name && line.mid(line.lastIndexOf(')') + 2).split(' ').value(1) == parent)
            return entry.toLongLong();
    }
    return 0;
}

// Watches the process of that name that this one starts, until `done`, and
// gives its highest peak, and the most this process held meanwhile.
struct Peaks {
    long child, own;
};
template <typename Run> Peaks peakWhile(const QByteArray &name, Run run)
{
    std::atomic_bool done = false;
    std::atomic_long peak = 0, own = 0;
    std::thread watcher([&] {
        while (!done) {
            if (const qint64 pid = childNamed(name))
                peak = std::max<long>(peak, peakOf(pid));
            own = std::max<long>(own, statusKiB(QStringLiteral("self"), "VmRSS"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    run();
    done = true;
    watcher.join();
    return {peak, own};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    // bench/window_memory.sh has the pictures kept, to open them in the window.
    const QString kept = qEnvironmentVariable("REDACTION_BENCH_PICTURES");
    const QDir dir(kept.isEmpty() ? temporary.path() : kept);
    {
        // Only their files stay: this process stands in for the window below.
        const QList<testsupport::Screen> screens = testsupport::screens();
        for (const int i : measured) {
            const QString path = dir.filePath(QStringLiteral("screen-%1.png").arg(i));
            screens[i].picture.save(path);
            pictures.append({screens[i].name, path});
        }
    }
    for (const auto *benchmark : {"BM_AutoRedact", "BM_TesseractCommand"})
        for (qsizetype i = 0; i < pictures.size(); ++i)
            benchmark::RegisterBenchmark(
                benchmark,
                std::string(benchmark) == "BM_AutoRedact" ? BM_AutoRedact : BM_TesseractCommand)
                ->Arg(i)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The peak memory of each, once more.
    // This process stands in for the window's: Qt, the picture, and the
    // redactor's side of the helper (the window's widgets are not in it).
    std::printf("\npeak resident memory (KiB): picture, 自动打码's helper, tesseract, "
                "the helper and this process together\n");
    for (const Picture &picture : pictures) {
        const QImage image(picture.path);
        const Peaks helper = peakWhile("brimlow-redact", [&] { redact(image); });
        const Peaks command = peakWhile("tesseract", [&] {
            QProcess tesseract;
            tesseract.start("tesseract", {picture.path, "-", "-l", "chi_sim+eng"});
            tesseract.waitForFinished(120000);
        });
        std::printf("peak %s|%ld|%ld|%ld\n", qPrintable(picture.name), helper.child, command.child,
                    helper.child + helper.own);
    }
    return 0;
}
