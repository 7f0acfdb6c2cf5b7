#pragma once

#include "finder.h"
#include "mosaic/brush.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <atomic>
#include <utility>

// 自动打码: what to cover in a picture, and what the cover leaves readable.
namespace redaction {

struct Covered {
    finder::Found found;
    bool stillReadable = false;
};

struct Plan {
    // One block of the brush's own cells per item, over its box with one
    // cell to spare around it.
    QList<std::pair<QPoint, mosaic::Counts>> presses;
    QList<Covered> items;
    bool languageDataMissing = false;
    bool cancelled = false;
};

// Looks at the whole picture, covers what it finds on a copy and judges
// the result. Runs beside the window; stops soon after `cancelled`.
Plan plan(const QImage &picture, const std::atomic_bool *cancelled);

// What the user is told: how many items of each kind were covered, which
// can still be read and why, or that nothing was found.
QString summary(const Plan &plan);

} // namespace redaction
