#pragma once

#include "patterns.h"
#include "redaction/plan.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

// Finds the text in a picture through Tesseract (Chinese and English), and
// in it what must be hidden.
namespace finder {

using redaction::Found;

// Engines that read pictures at once, each on a thread of its own, their
// language data loaded once.
class Readers {
public:
    // English alone reads digits and addresses at a fraction of the cost.
    enum class Languages { ChineseAndEnglish, English };

    // As many engines as suit the machine; each holds some 60 MB for both
    // languages, 20 MB for English. They load beside the caller, and each
    // starts reading once it has loaded.
    explicit Readers(Languages languages = Languages::ChineseAndEnglish);
    ~Readers();

    int count() const;
    bool hasLanguageData();
    // The text found in the picture, read in bands at once. Stops soon
    // after `cancelled` turns true. A grey picture is read as it is; any
    // other is made grey first, as codesIn does.
    QList<Found> findText(const QImage &picture, const std::atomic_bool *cancelled = nullptr);
    // What each picture says, read as one line, each by whichever engine is
    // free.
    QStringList readLines(const QList<QImage> &pictures,
                          const std::atomic_bool *cancelled = nullptr);

private:
    struct Engine;
    std::vector<std::unique_ptr<Engine>> m_engines;
    QThreadPool m_threads; // one for each engine
    QList<QFuture<void>> m_loading; // of each engine
};

} // namespace finder
