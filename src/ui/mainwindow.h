#pragma once

#include "layout.h"

#include <QWidget>

// The one window, built from the layout table. It knows its units and how
// they look; what they do is bound to them from outside.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow();

    const layout::Units &units() const { return m_units; }

    // Shows the window and announces that it exists.
    void open();

signals:
    void created();

private:
    layout::Units m_units;
};
