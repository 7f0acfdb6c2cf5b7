// brimlow-batch on 40 screenshots (tests/support/screens.cpp, and some again
// as JPEG) against the tesseract command line reading the same 40 with as
// many processes at once as there are cores (one thread each): wall time,
// and the peak of the resident memory of all the processes of each together,
// the median of three rounds.
#include "support/screens.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// The resident memory of the process and all it started, in KiB.
long treeResident(qint64 root)
{
    QMap<qint64, qint64> parents;
    QMap<qint64, long> resident;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parents[pid] = line.mid(5).trimmed().toLongLong();
            else if (line.startsWith("VmRSS:"))
                resident[pid] = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    long sum = 0;
    for (auto it = resident.begin(); it != resident.end(); ++it)
        for (qint64 p = it.key(); p > 1; p = parents.value(p))
            if (p == root) {
                sum += it.value();
                break;
            }
    return sum;
}

struct Measured {
    double seconds;
    long peakKiB;
};

Measured measure(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForStarted();
    std::atomic_bool done = false;
    std::atomic_long peak = 0;
    std::thread watcher([&] {
        while (!done) {
            peak = std::max<long>(peak, treeResident(process.processId()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    done = true;
    watcher.join();
    return {seconds, peak};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("screens"));
    QDir().mkpath(folder);
    const QList<testsupport::Screen> screens = testsupport::screens();
    for (int i = 0; i < 40; ++i) {
        const QImage &picture = screens[i % screens.size()].picture;
        if (i < screens.size())
            picture.save(QStringLiteral("%1/screen%2.png").arg(folder).arg(i, 2, 10, QChar('0')));
        else
            picture.save(QStringLiteral("%1/screen%2.jpg").arg(folder).arg(i, 2, 10, QChar('0')),
                         "JPG", 85);
    }
    const int cores = QThread::idealThreadCount();
    // Three rounds, each program in turn: the machine's pace drifts by a
    // tenth from one run to the next, and the medians are compared.
    constexpr int rounds = 3;
    QList<Measured> tesseract, batch;
    for (int round = 0; round < rounds; ++round) {
        tesseract.append(measure(
            QStringLiteral("bash"),
            {QStringLiteral("-c"),
             // One thread each, as tesseract is best run many at once: with
             // its own threads on every core too, the processes choke each
             // other.
             QStringLiteral(
                 "ls %1/* | OMP_THREAD_LIMIT=1 xargs -P %2 -I{} tesseract {} - -l chi_sim+eng")
                 .arg(folder)
                 .arg(cores)}));
        batch.append(measure(
            QCoreApplication::applicationDirPath() + QStringLiteral("/brimlow-batch"),
            {QStringLiteral("-o"), dir.filePath(QStringLiteral("covered%1").arg(round)), folder}));
    }
    const auto median = [](QList<Measured> runs) {
        std::sort(runs.begin(), runs.end(),
                  [](const Measured &a, const Measured &b) { return a.seconds < b.seconds; });
        return runs[runs.size() / 2];
    };
    const auto seconds = [](const QList<Measured> &runs) {
        QStringList all;
        for (const Measured &run : runs)
            all.append(QString::number(run.seconds, 'f', 1));
        return all.join(QStringLiteral(", ")).toStdString();
    };
    const Measured tesseractMedian = median(tesseract), batchMedian = median(batch);
    std::printf("40 screenshots, %d cores, the median of %d rounds\n", cores, rounds);
    std::printf("  brimlow-batch          %6.1f s (%s), peak %ld MiB together\n",
                batchMedian.seconds, seconds(batch).c_str(), batchMedian.peakKiB / 1024);
    std::printf("  tesseract, %2d at once  %6.1f s (%s), peak %ld MiB together\n", cores,
                tesseractMedian.seconds, seconds(tesseract).c_str(),
                tesseractMedian.peakKiB / 1024);
    std::printf("  time ratio             %6.2f  (goal <= 0.5)\n",
                batchMedian.seconds / tesseractMedian.seconds);
    std::printf("  memory ratio           %6.2f\n",
                double(batchMedian.peakKiB) / tesseractMedian.peakKiB);
    return 0;
}
