#include "look.h"

#include "avatars.h"
#include "codes.h"
#include "faces.h"
#include "finder.h"

#include <QRegularExpression>

#include <algorithm>
#include <future>
#include <numeric>

namespace {

using redaction::Found;

// How often a cover that can still be read is made coarser, its cells twice
// as large each time; by then they are larger than anything found.
constexpr int coarserAtMost = 6;

// A face's box holds its brows to its chin: the head around it, its hair and
// ears, is a third as large again.
QRect headOf(QRect face)
{
    const int across = face.width() * 3 / 20, down = face.height() * 3 / 20;
    return face.adjusted(-across, -down * 3 / 2, across, down / 2);
}

// An avatar's box is where it differs from the page: where its edge is as
// dark or as light as the page, the avatar, a square, reaches further, on
// either side of its shorter extent.
QRect aroundAvatar(QRect avatar)
{
    const int across = std::max(0, avatar.height() - avatar.width());
    const int down = std::max(0, avatar.width() - avatar.height());
    const int margin = std::max(2, std::max(avatar.width(), avatar.height()) / 12);
    return avatar.adjusted(-across - margin, -down - margin, across + margin, down + margin);
}

// The cover of an item, its cells `coarser` times as large as need be.
// One sample for each character's height leaves nothing of a text's shape
// to read: a line goes under one row of cells a little taller than it, one
// cell to spare at each end, and the lines above and below stay as they
// are. One sample for each quarter of a code leaves no finder pattern or bar
// whole: a code goes under cells a quarter of its shorter side, one to spare
// all round. Six samples across a face leave no eye, nose or mouth to see: a
// face goes under cells a sixth of its width, over its whole head, and an
// avatar under cells a sixth of its own. No cell is smaller than the brush's.
mosaic::Block coverOf(const Found &found, int coarser, QSize picture)
{
    const QRect box = found.box;
    int cell = 0;
    QRect area;
    const redaction::Family family = redaction::rowOf(found.kind).family;
    if (family == redaction::Family::Code) {
        cell = std::max(mosaic::cellSize, (std::min(box.width(), box.height()) + 3) / 4) * coarser;
        area = box.adjusted(-cell, -cell, cell, cell);
    } else if (family == redaction::Family::Picture) {
        cell = std::max(mosaic::cellSize, (box.width() + 5) / 6) * coarser;
        area = found.kind == redaction::Kind::Face ? headOf(box) : aroundAvatar(box);
    } else {
        const int margin = std::max(3, box.height() / 5);
        cell = std::max(mosaic::cellSize, box.height() + 2 * margin) * coarser;
        area = QRect(box.left() - cell, box.center().y() - cell / 2, box.width() + 2 * cell, cell);
    }
    area &= QRect(QPoint(), picture);
    const auto cells = [cell](int pixels) { return std::int64_t((pixels + cell - 1) / cell); };
    return {area.topLeft(), {cells(area.width()), cells(area.height())}, cell};
}

QImage covered(const QImage &grey, const QList<mosaic::Block> &covers)
{
    QImage copy = grey.copy();
    for (const mosaic::Block &block : covers)
        mosaic::paintMosaic(copy, block);
    return copy;
}

QString bare(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("[\\s-]")));
}

// Which covers leave their item readable: its text read again there, as one
// line, a code scanned again at one, two or three times its size, or a face
// looked for again around its head.
QList<qsizetype> stillFound(finder::Readers &readers, finder::Faces &faces, const QImage &picture,
                            const QList<Found> &items, const QList<mosaic::Block> &covers,
                            const QList<qsizetype> &doubtful)
{
    QList<QImage> lines;
    QList<qsizetype> texts, found;
    for (const qsizetype i : doubtful) {
        const QRect covered = mosaic::blockArea(picture.size(), covers[i]);
        const redaction::Family family = redaction::rowOf(items[i].kind).family;
        if (family == redaction::Family::Code) {
            if (finder::anyCodeReadIn(picture.copy(covered)))
                found.append(i);
        } else if (family == redaction::Family::Picture) {
            // With the picture around it: a face is known by its outline too.
            const int around = covered.width() / 4;
            if (faces.anyIn(picture.copy(covered.adjusted(-around, -around, around, around))))
                found.append(i);
        } else {
            lines.append(picture.copy(covered));
            texts.append(i);
        }
    }
    const QStringList said = readers.readLines(lines);
    // An item read as nothing but spaces cannot be looked for again: its
    // first cover stands.
    for (qsizetype k = 0; k < texts.size(); ++k)
        if (const QString item = bare(items[texts[k]].text);
            !item.isEmpty() && bare(said[k]).contains(item))
            found.append(texts[k]);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

redaction::Plan lookAt(finder::Readers &readers, finder::Faces &faces, const QImage &grey)
{
    // The codes and the faces are looked for, and the pages laid out, while
    // the engines load their language data.
    std::future<QList<Found>> codes
        = std::async(std::launch::async, [&grey] { return finder::codesIn(grey); });
    // A face in an avatar goes under the avatar's cover.
    std::future<QList<Found>> pictures = std::async(std::launch::async, [&] {
        QList<Found> found;
        const QList<QRect> avatars = finder::avatarsIn(grey);
        for (const QRect &avatar : avatars)
            found.append({redaction::Kind::Avatar, {}, avatar});
        for (const QRect &name : finder::nicknamesBeside(grey, avatars))
            found.append({redaction::Kind::Name, {}, name});
        for (const QRect &face : faces.in(grey))
            if (std::none_of(avatars.begin(), avatars.end(),
                             [&](const QRect &avatar) { return avatar.contains(face.center()); }))
                found.append({redaction::Kind::Face, {}, face});
        return found;
    });
    const QList<Found> text = readers.findText(grey);
    redaction::Plan plan;
    plan.facesLookedFor = faces.ready();
    if (!readers.hasLanguageData()) {
        plan.languageDataMissing = true;
        return plan;
    }
    plan.items = text + codes.get() + pictures.get();
    if (plan.items.isEmpty())
        return plan;
    QList<int> coarser(plan.items.size(), 1);
    for (const Found &item : plan.items)
        plan.covers.append(coverOf(item, 1, grey.size()));

    // What can still be read or scanned once covered is covered again, with
    // cells twice as large, until nothing is.
    QList<qsizetype> doubtful(plan.items.size());
    std::iota(doubtful.begin(), doubtful.end(), 0);
    for (int round = 0; round < coarserAtMost && !doubtful.isEmpty(); ++round) {
        doubtful = stillFound(readers, faces, covered(grey, plan.covers), plan.items, plan.covers,
                              doubtful);
        for (const qsizetype i : doubtful)
            plan.covers[i] = coverOf(plan.items[i], coarser[i] *= 2, grey.size());
    }
    // Two items may come under the same cover: it is painted once.
    QList<mosaic::Block> covers;
    for (const mosaic::Block &block : std::as_const(plan.covers))
        if (!covers.contains(block))
            covers.append(block);
    plan.covers = covers;
    return plan;
}
