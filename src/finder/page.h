#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QTransform>

#include <utility>

// A grey picture as the engines are best given it: turned upright where it
// was photographed askew, with dark regions turned light, cut into bands
// where no text runs; and its lines as the recogniser reads them best.
namespace finder {

class Page {
public:
    explicit Page(const QImage &grey);

    // Upright, dark text on light: what the layout is found in.
    const QImage &forLayout() const { return m_forLayout; }
    // Bands of the upright picture that engines lay out at once, cut where
    // rows hold no ink; an item belongs to the band that holds its centre.
    struct Band {
        QRect read;
        int ownedTop;
        int ownedBottom;
    };
    QList<Band> bands() const;
    // A band's picture as the layout is best given it: faint text darkened.
    QImage forLayout(const Band &band) const;

    // One line of text, from the upright picture: dark on light, at the
    // height Tesseract reads best, and how its pixels map back.
    struct Line {
        QImage picture;
        QTransform toUpright; // from the line's pixels to the upright picture's
    };
    Line line(QRect box) const;
    // The rows of text a line of the layout holds: itself, or where a
    // softened picture ran two rows into one, each of them, or where it
    // reaches into another row, its own.
    QList<QRect> rowsOf(QRect line) const;

    // From the upright picture's pixels to the picture's as given.
    QRect toGiven(QRect upright) const;
    // How far the picture was turned, in degrees (0 when upright).
    double skew() const { return m_skew; }

private:
    QImage m_upright;
    QImage m_forLayout;
    double m_skew = 0;
    QTransform m_toGiven;
};

// The rows that the layout cut into lines with no gap between them (a
// label and its value, a Chinese line cut amid its characters), each whole:
// the box around the pieces of each.
QList<QRect> rowsCutIntoPieces(const QList<QRect> &lines);

// The lines of a bubble or a column that wraps, each with the line that goes
// on below it, as indices into `lines`: that one starts where the row of the
// line above starts, close under it, in characters of the same height, and
// nothing stands beside the end of the one or the start of the other.
QList<std::pair<qsizetype, qsizetype>> wrapsOf(const QList<QRect> &lines);

} // namespace finder
