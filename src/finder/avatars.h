#pragma once

#include <QImage>
#include <QList>
#include <QRect>

namespace finder {

// The avatars of a chat screenshot, whatever they show (a face, a pet, an
// initial), known by the layout alone: square tiles of 28 to 240 pixels,
// round or not, at the page's outer margins, that come again in the same
// column at the same size; on a photo behind the chat, the squares between
// the page's edge and bubbles that come again at the same distance from it.
// In a grey picture; no model.
QList<QRect> avatarsIn(const QImage &grey);

// The name a group chat shows beside each avatar of the others, above the
// message's bubble.
QList<QRect> nicknamesBeside(const QImage &grey, const QList<QRect> &avatars);

} // namespace finder
