#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

// The work area: owns the retained image (white, the picture centred on it,
// and the mosaic cells on top) and paints from it.
class Board : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize imageSize{851, 543};

    explicit Board(QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    // A new picture starts a new design: earlier cells go with the old one.
    void setPicture(const QImage &picture);
    void clearPicture() { setPicture({}); }
    void paintCells(QPoint at, std::int64_t rows, std::int64_t cols);

signals:
    void leftPressed(QPoint at);
    void rightPressed(QPoint at);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
