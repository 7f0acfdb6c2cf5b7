#pragma once

#include "kinds.h"
#include "mosaic/brush.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

// 自动打码's plan for a picture: what was found in it, how each is covered,
// and what the cover leaves readable. The helper that looks at the picture
// makes it and sends it as JSON; the window reads it back and covers.
namespace redaction {

struct Found {
    Kind kind;
    QString text; // as read
    QRect box; // in the picture's pixels
    int characterHeight = 0; // of a text: its characters' median height
    // The rest of the item before it, wrapped onto the next line by a
    // bubble or a column: covered with it, counted with it.
    bool continues = false;
};

struct Plan {
    // The blocks that cover what was found, each over an item's box with one
    // cell to spare, its cells large enough that nothing of it can be read
    // or scanned; painted in this order.
    QList<mosaic::Block> covers;
    QList<Found> items; // each hidden under its cover
    bool languageDataMissing = false;
    bool facesLookedFor = true; // false where the model for faces is missing
};

QByteArray toJson(const Plan &plan);
// The plan the helper sent for a picture of that size; nothing when it is
// not one, whole and within the picture.
std::optional<Plan> fromJson(const QByteArray &json, QSize picture);

// What the user is told: how many items of each kind were covered, or that
// nothing was found; and what 自动打码 does not look for.
QString summary(const Plan &plan);

} // namespace redaction
