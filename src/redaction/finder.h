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

// Looks at the whole picture; stops soon after `cancelled` turns true.
Result find(const QImage &picture, const std::atomic_bool *cancelled);

// Reads the parts of a picture again, with one engine: what is still found
// in a covered part was not hidden.
class Rereader {
public:
    Rereader();
    ~Rereader();
    // Whether the text of that kind is still found in that part of the picture.
    bool stillFinds(const QImage &picture, QRect part, patterns::Kind kind);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace finder
