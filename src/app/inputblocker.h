#pragma once

#include <QObject>

class QWidget;

// While a picture decodes, the window shows the busy cursor and takes no
// presses, keys or drops: nothing done meanwhile may act later on a board
// that is about to change. Painting, moving and closing go on as usual.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QWidget &window);
    void setBlocked(bool blocked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    bool m_blocked = false;
};
