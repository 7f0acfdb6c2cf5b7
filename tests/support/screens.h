#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include "redaction/kinds.h"

// Screenshots such as people share, drawn at test time: chats in light and
// dark mode, order pages, transfer receipts, delivery labels, contact tables,
// e-mail clients, text messages, English interfaces and pages with nothing
// private; in six font families at 11 to 48 pixels, some photographed askew
// or saved as JPEG. Each knows where its secrets and look-alikes are.
namespace testsupport {

struct Written {
    QString text;
    bool secret = false; // else a look-alike, to be left alone
    redaction::Kind kind = {}; // of a secret
    // The box around the ink of each of its characters that is not a
    // space, in the picture's pixels (of a picture drawn askew, the box
    // around that box turned).
    QList<QRect> characters;
};

struct Screen {
    QString name; // what it shows and how, for messages
    QImage picture;
    QList<Written> texts;
};

// Every screen, in a fixed order; the same pictures on every call.
QList<Screen> screens();

// A grey picture softened as a resized copy or a photo of it is: each pixel
// the mean of the nine around it.
QImage softened(const QImage &grey);

} // namespace testsupport
