#pragma once

#include "patterns.h"
#include "redaction/plan.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>
#include <vector>

// Finds the text in a picture through Tesseract, and in it what must be
// hidden.
namespace finder {

using redaction::Found;

// Engines that read pictures at once, each on a thread of its own: some
// that only lay pages out, some for Chinese and what is written among it,
// some for English alone, which reads addresses and digits in small and
// monospace fonts better, at a fraction of the cost. They load beside the
// caller. Where no thread can be started for them, std::system_error
// comes out.
class Readers {
public:
    // That many engines of each language; 0 for as many as the cores leave
    // room for.
    explicit Readers(int engines = 0);
    ~Readers();
    // How many of each a picture of that many pixels keeps busy.
    static int enginesFor(qint64 pixels);

    bool hasLanguageData();
    // What must be hidden in a grey picture: its lines found and read one by
    // one, each made upright, dark on light and large enough.
    QList<Found> findText(const QImage &grey);
    // What each grey picture says, read as one line in English.
    QStringList readLines(const QList<QImage> &pictures);

private:
    struct Engine;
    struct Pool {
        std::vector<std::unique_ptr<Engine>> engines;
        // Declared after `engines`, so destroyed first: waits for them to load.
        std::vector<std::shared_future<void>> loading;
    };
    void load(Pool &pool, int count, const char *languages);
    // Hands each task, in turn, to whichever engine of the pool is free;
    // wait() for them to end.
    template <typename Task>
    static std::vector<std::future<void>> share(Pool &pool, qsizetype tasks, Task task);
    static void wait(std::vector<std::future<void>> working);

    static constexpr int layoutEngines = 8; // one for each band
    Pool m_layout;
    Pool m_chinese;
    Pool m_english;
};

} // namespace finder
