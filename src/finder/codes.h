#pragma once

#include "redaction/plan.h"

#include <QImage>
#include <QList>

// QR codes and bar codes, through zbar.
namespace finder {

// The codes in a grey picture that zbar can read, each with its whole
// extent: a bar code's bars from end to end.
QList<redaction::Found> codesIn(const QImage &grey);

// Whether zbar reads any code in the grey picture, as it is or enlarged two
// or three times.
bool anyCodeReadIn(const QImage &grey);

} // namespace finder
