#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

namespace testsupport {

// One message of a drawn chat: its text at a pixel size, on a bubble.
struct Message {
    QString text;
    int pixelSize;
};

// A chat screenshot drawn with the Noto CJK fonts: grey page, each message
// on a green or white bubble, one under another, as many as fit. `where`
// gets the text rectangle of each message drawn.
inline QImage chatPicture(QSize size, const QList<Message> &messages, QList<QRect> *where = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(237, 237, 237));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    int y = 40;
    bool right = false;
    for (const Message &message : messages) {
        QFont font("Noto Sans CJK SC");
        font.setPixelSize(message.pixelSize);
        painter.setFont(font);
        const QRect text = painter.fontMetrics().boundingRect(message.text);
        const int padding = message.pixelSize / 2;
        const int x = right ? size.width() - text.width() - 3 * padding - 40 : 40;
        const QRect bubble(x, y, text.width() + 2 * padding, text.height() + 2 * padding);
        if (bubble.bottom() >= size.height() - 40)
            break;
        painter.setPen(Qt::NoPen);
        painter.setBrush(right ? QColor(149, 236, 105) : Qt::white);
        painter.drawRoundedRect(bubble, 6, 6);
        painter.setPen(QColor(25, 25, 25));
        const QRect textRect = bubble.adjusted(padding, padding, -padding, -padding);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, message.text);
        if (where)
            where->append(textRect);
        y += bubble.height() + 24;
        right = !right;
    }
    return image;
}

} // namespace testsupport
