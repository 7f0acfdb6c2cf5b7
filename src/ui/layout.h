#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <variant>
#include <vector>

class Board;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The main window's look as fixed data: one row per unit, positions relative
// to the parent's top-left corner, in pixels.
namespace layout {

// The window's units, each of its own kind, as the window makes them from
// the table below.
struct Units {
    QGroupBox *workArea = nullptr; // 分组框1
    Board *board = nullptr; // 画板1
    QLabel *hint = nullptr; // 标签1
    QGroupBox *settings = nullptr; // 分组框2
    QLabel *acrossLabel = nullptr; // 标签2
    QLineEdit *countAcross = nullptr; // 编辑框1
    QLabel *downLabel = nullptr; // 标签3
    QLineEdit *countDown = nullptr; // 编辑框2
    QPushButton *saveButton = nullptr; // 按钮1
    QPushButton *restartButton = nullptr; // 按钮2
    QGroupBox *reminderBox = nullptr; // 分组框4
    QLabel *reminder = nullptr; // 标签4
    QGroupBox *footer = nullptr; // 分组框3
    QLabel *homeCaption = nullptr; // 标签9
    QLabel *homeLink = nullptr; // 标签7
    QLabel *customCaption = nullptr; // 标签6
    QLabel *customLink = nullptr; // 标签8
    QLabel *motto = nullptr; // 标签5

    // The picture menu, only ever popped up; the program's commands fill it.
    QMenu *pictureMenu = nullptr;
};

// Which member of Units a row makes; its type is the unit's kind.
using Slot = std::variant<QGroupBox * Units::*, Board * Units::*, QLabel * Units::*,
                          QLineEdit * Units::*, QPushButton * Units::*>;

struct Font {
    int pixelSize = 0; // 0: the platform's default font
    bool bold = false;
};

// `inherited` in the layout's typeface and `wanted` size and weight.
QFont unitFont(QFont inherited, const Font &wanted);

enum class Pointer { Default, Hand, Work };

struct Unit {
    QString name;
    Slot slot;
    QString parent; // empty: the main window itself
    QRect geometry;
    QString text;
    Font font;
    QColor textColor; // invalid: the platform's default
    Pointer pointer = Pointer::Default;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter; // of a label's text
    bool wraps = false; // a label's text breaks into lines
    bool passesPresses = false; // presses go through to the unit below
    QString buddy = {}; // the unit a label names
};

inline constexpr int windowLeft = 50;
inline constexpr int windowTop = 50;
// 885 x 780 outside a fixed frame leaves this client area.
inline constexpr QSize clientSize{879, 752};

QString windowTitle();
const std::vector<Unit> &units();

QString pictureMenuTitle();
QString changePictureText();
QString clearPictureText();
QString saveWholePictureText();
QString autoRedactText();

} // namespace layout
