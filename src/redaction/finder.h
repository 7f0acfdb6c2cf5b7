#pragma once

#include "patterns.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>

// Finds in a picture what must be hidden: text through Tesseract (Chinese
// and English), QR codes and bar codes through zbar.
namespace finder {

enum class Item { Text, Code };

struct Found {
    Item item = Item::Text;
    patterns::Kind kind = patterns::Kind::MobileNumber; // of a text
    QString text; // as read
    QRect box; // in the picture's pixels
    int characterHeight = 0; // of a text: its characters' median height
};

struct Result {
    QList<Found> found;
    bool languageDataMissing = false;
    bool cancelled = false;
};

// One engine for Chinese and English text, its language data loaded once.
class Reader {
public:
    Reader();
    ~Reader();

    bool hasLanguageData() const;
    // The text found in the picture; stops soon after `cancelled` turns true.
    QList<Found> findText(const QImage &picture, const std::atomic_bool *cancelled = nullptr);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

// Looks at the whole picture, its text and its codes. Stops soon after
// `cancelled` turns true.
Result find(Reader &reader, const QImage &picture, const std::atomic_bool *cancelled);

} // namespace finder
