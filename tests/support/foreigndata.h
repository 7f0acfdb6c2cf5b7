#pragma once

#include <QBuffer>
#include <QImage>
#include <QMimeData>

namespace testsupport {

// Clipboard or dropped data from another program: every question about it is
// counted, as each may wait for an owner that never answers.
class ForeignData : public QMimeData {
public:
    ForeignData(QString format, QByteArray bytes)
        : m_format(std::move(format))
        , m_bytes(std::move(bytes))
    { }
    mutable int formatQuestions = 0;
    mutable QStringList fetched;
    QStringList formats() const override
    {
        ++formatQuestions;
        return {m_format, "application/x-qt-image", "TARGETS"};
    }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        fetched << format;
        return format == m_format ? QVariant(m_bytes) : QVariant();
    }

private:
    QString m_format;
    QByteArray m_bytes;
};

inline QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

} // namespace testsupport
