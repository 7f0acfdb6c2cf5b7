#pragma once

#include <QObject>

#include <functional>

class QWidget;

// While slow work goes on beside the window (a picture decoding, a large one
// encoding, 自动打码), the window shows the busy cursor and takes no presses,
// keys or drops: nothing done meanwhile may act later on a design that is
// about to change. Painting, moving and closing go on as usual.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QWidget &window);
    void hold(bool held);
    // Escape, pressed meanwhile, calls this.
    void onEscape(std::function<void()> escape) { m_escape = std::move(escape); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    bool m_held = false;
    std::function<void()> m_escape;
};
