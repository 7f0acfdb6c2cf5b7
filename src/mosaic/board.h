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
    // Returns the rectangle that changed.
    QRect paintCells(QPoint at, std::int64_t rows, std::int64_t cols);
    // Puts back pixels kept earlier, with their top-left corner at `at`.
    void restore(const QImage &pixels, QPoint at);

signals:
    void leftPressed(QPoint at);
    void rightPressed(QPoint at);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The board shows no focus: taking it must not repaint the whole board.
    void focusInEvent(QFocusEvent *) override { }
    void focusOutEvent(QFocusEvent *) override { }

private:
    QImage m_image;
};
