#pragma once

#include "redaction/plan.h"

#include <QList>
#include <QString>

// What must be hidden in a line of text read from a picture: the numbers
// and addresses that people mosaic before they share a screenshot.
namespace patterns {

using redaction::Kind;

struct Match {
    Kind kind;
    qsizetype start; // in the line's characters
    qsizetype length;
};

// Every match in the line, none overlapping another, in the line's order.
QList<Match> find(const QString &line);

// Whether the text ends, after a dot or a space, as most addresses end
// (com, cn, org…).
bool endsInACommonEnding(const QString &text);

} // namespace patterns
