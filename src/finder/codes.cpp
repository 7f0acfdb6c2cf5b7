#include "codes.h"

#include <zbar.h>

#include <algorithm>
#include <cstdlib>

namespace finder {
namespace {

// What zbar reads in a grey picture: each symbol's type, text and the points
// where it read it.
struct Symbol {
    zbar::zbar_symbol_type_t type;
    QString text;
    QRect box;
};

QList<Symbol> scan(const QImage &grey)
{
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image image(unsigned(grey.width()), unsigned(grey.height()), "Y800", nullptr, 0);
    // zbar wants the lines packed; the helper's picture is, others are copied.
    QByteArray packed;
    if (grey.bytesPerLine() == grey.width()) {
        image.set_data(grey.constBits(), unsigned(grey.sizeInBytes()));
    } else {
        packed.reserve(qsizetype(grey.width()) * grey.height());
        for (int y = 0; y < grey.height(); ++y)
            packed.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
        image.set_data(packed.constData(), unsigned(packed.size()));
    }
    scanner.scan(image);
    QList<Symbol> symbols;
    for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol) {
        QRect box;
        for (int i = 0; i < symbol->get_location_size(); ++i)
            box |= QRect(symbol->get_location_x(unsigned(i)), symbol->get_location_y(unsigned(i)),
                         1, 1);
        symbols.append({symbol->get_type(), QString::fromStdString(symbol->get_data()), box});
    }
    return symbols;
}

// How far each line of the picture across `span` differs from `profile`, on
// average, in grey levels.
int difference(const QImage &grey, int line, bool rows, int from, const QList<int> &profile)
{
    qint64 sum = 0;
    for (qsizetype i = 0; i < profile.size(); ++i) {
        const int at = from + int(i);
        const int value = rows ? grey.constScanLine(line)[at] : grey.constScanLine(at)[line];
        sum += std::abs(value - profile[i]);
    }
    return int(sum / std::max<qsizetype>(1, profile.size()));
}

// zbar reports a bar code by the scan lines that read it, which may be one
// line across its middle. Its bars are followed from there to their ends:
// line by line, while each line across the code looks like the scanned ones.
QRect followBars(const QImage &grey, QRect box)
{
    constexpr int sameBars = 40; // grey levels apart, on average
    box &= grey.rect();
    const bool barsStandUp = box.width() >= box.height(); // scanned across
    const int from = barsStandUp ? box.left() : box.top();
    const int length = barsStandUp ? box.width() : box.height();
    QList<int> profile(length, 0);
    const int firstLine = barsStandUp ? box.top() : box.left();
    const int lastLine = barsStandUp ? box.bottom() : box.right();
    for (int line = firstLine; line <= lastLine; ++line)
        for (int i = 0; i < length; ++i)
            profile[i] += barsStandUp ? grey.constScanLine(line)[from + i]
                                      : grey.constScanLine(from + i)[line];
    for (int &value : profile)
        value /= lastLine - firstLine + 1;
    const int end = barsStandUp ? grey.height() : grey.width();
    int first = firstLine, last = lastLine;
    while (first > 0 && difference(grey, first - 1, barsStandUp, from, profile) <= sameBars)
        --first;
    while (last + 1 < end && difference(grey, last + 1, barsStandUp, from, profile) <= sameBars)
        ++last;
    return barsStandUp ? QRect(box.left(), first, box.width(), last - first + 1)
                       : QRect(first, box.top(), last - first + 1, box.height());
}

} // namespace

QList<redaction::Found> codesIn(const QImage &grey)
{
    QList<redaction::Found> found;
    for (const Symbol &symbol : scan(grey)) {
        const bool square = symbol.type == zbar::ZBAR_QRCODE;
        found.append({redaction::Kind::Code, symbol.text,
                      square ? symbol.box : followBars(grey, symbol.box), 0});
    }
    return found;
}

bool anyCodeReadIn(const QImage &grey)
{
    for (const int times : {1, 2, 3}) {
        const QImage enlarged = times == 1 ? grey : grey.scaled(grey.size() * times);
        if (!scan(enlarged).isEmpty())
            return true;
    }
    return false;
}

} // namespace finder
