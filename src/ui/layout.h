#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

#include "platform/platform.h"

// The main window's look as fixed data: one row per unit, positions relative
// to the parent's top-left corner, in pixels.
namespace layout {

enum class Kind { GroupBox, Label, EditBox, Button, Board };

struct Font {
    int pixelSize = 0; // 0: the platform's default font
    bool bold = false;
};

// `inherited` in the layout's typeface and `wanted` size and weight.
QFont unitFont(QFont inherited, const Font &wanted);

struct Unit {
    QString name;
    Kind kind;
    QString parent; // empty: the main window itself
    QRect geometry;
    QString text;
    Font font;
    QColor textColor; // invalid: the platform's default
    bool handPointer = false;
};

inline constexpr int windowLeft = 50;
inline constexpr int windowTop = 50;
// 885 x 780 outside a fixed frame leaves this client area.
inline constexpr QSize clientSize{879, 752};

QString windowTitle();
const std::vector<Unit> &units();

// The picture menu, only ever popped up.
QString pictureMenuTitle();
QString changePictureText();
QString clearPictureText();

FileDialogSettings openDialog();
FileDialogSettings saveDialog();

} // namespace layout
