#pragma once

#include <QImage>
#include <QList>
#include <QRect>

namespace finder {

// The avatars of a chat screenshot, whatever they show (a face, a pet, an
// initial), known by the layout alone: square tiles of 28 to 240 pixels,
// round or not, at the page's outer margins, that come again in the same
// column at the same size. In a grey picture; no model.
QList<QRect> avatarsIn(const QImage &grey);

} // namespace finder
