/*
 * An event filter on the whole application swallows input meant for one window, and is installed
 * just while hold(true) is in force. It sees events before their targets do, so the window's child
 * widgets need no handling of their own.
 */
#include "inputblocker.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

InputBlocker::InputBlocker(QWidget &window)
    : QObject(&window)
    , m_window(window)
{ }

void InputBlocker::hold(bool held)
{
    // Override cursors stack: a repeated hold(true) would push a second one that a single
    // hold(false) could not take off.
    if (held == m_held)
        return;
    m_held = held;
    if (held) {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }
}

bool InputBlocker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        event->accept(); // taken here, so no shortcut fires
        return true;
    case QEvent::KeyPress:
        if (m_escape && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            m_escape();
        [[fallthrough]];
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Another top-level window, such as a dialog, has a different window() and keeps its
        // input.
        return watched->isWidgetType() ? static_cast<QWidget *>(watched)->window() == &m_window
                                       : event->type() == QEvent::Shortcut;
    default:
        return false;
    }
}
