// 自动打码 on a 1920 x 1080 desktop chat, as the program runs it (its helper
// process included), against the tesseract command line recognising the same
// picture with both languages.
#include "redaction/redactor.h"
#include "support/chatpicture.h"
#include "work/libexec.h"
#include "work/worker.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QImage desktopChat()
{
    QList<testsupport::Message> messages;
    const QStringList texts = {"我的手机 13800005678，找我",   "验证码：482913，5分钟有效",
                               "卡号 6222 0212 3456 7890 128", "邮箱 zhang.san@example.com",
                               "身份证 11010519491231002X",    "订单 1234567812345678 已发货",
                               "明天下午三点在公司楼下见",     "好的，收到"};
    for (const int size : {14, 16, 20})
        for (const QString &text : texts)
            messages.append({text, size});
    return testsupport::chatPicture({1920, 1080}, messages.mid(0, 14));
}

QTemporaryDir *folder = nullptr;

void BM_AutoRedact(benchmark::State &state)
{
    const QImage picture = desktopChat();
    Worker worker;
    Redactor redactor(worker, {libexecFile("brimlow-redact")});
    for (auto _ : state) {
        std::optional<Redactor::Result> result;
        redactor.start(picture, [&](const Redactor::Result &done) { result = done; });
        while (!result)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (result->plan.items.isEmpty())
            state.SkipWithError("nothing found");
        benchmark::DoNotOptimize(result->plan.presses.size());
    }
}

void BM_TesseractCommand(benchmark::State &state)
{
    const QString path = folder->filePath("chat.png");
    desktopChat().save(path);
    for (auto _ : state) {
        QProcess tesseract;
        tesseract.start("tesseract", {path, "-", "-l", "chi_sim+eng"});
        if (!tesseract.waitForFinished(120000) || tesseract.exitCode() != 0)
            state.SkipWithError("tesseract failed");
        benchmark::DoNotOptimize(tesseract.readAllStandardOutput().size());
    }
}

} // namespace

BENCHMARK(BM_AutoRedact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime(); // the child's time

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
