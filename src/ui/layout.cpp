/*
 * Holds the main window's look as a table of rows and hands it out with the fonts and menu texts
 * that go with it. MainWindow's constructor walks the rows in order, creates each unit under the
 * parent it looks up by name, then links buddies in a second pass; open() walks them again to
 * shrink label texts that overflow. A parent's row must therefore stand before its children's,
 * while a buddy may follow its label. Names must be unique, since they are the keys of those
 * lookups, and a parent or buddy name without a row makes map::at throw.
 */
#include "layout.h"

#include "links/links.h"

namespace layout {
namespace {

// Colours are written as 0x00BBGGRR values.
QColor bgr(quint32 value)
{
    // The lowest byte is red: 0x0000FF gives QColor(255, 0, 0). The last mask drops the unused top
    // byte.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

const QColor black = bgr(0x000000);
const QColor red = bgr(0x0000FF);
const QColor grey = bgr(0x606060);
// Left invalid on purpose: applyLook tests isValid() and then leaves the unit's palette colours
// alone.
const QColor platformDefault;

constexpr Font normal12{12, false};
constexpr Font bold12{12, true};
constexpr Font normal14{14, false};
constexpr Font bold14{14, true};
// Size 0 makes unitFont return the inherited font, and open() skips fitting for such labels.
constexpr Font platformFont{};

// The pieces join into one string without line breaks, so its row needs wraps set to break it into
// lines.
const QString reminder
    = QStringLiteral("①、如需保存设计文件，请每次设计完后即刻保存，软件关闭后设计结束！"
                     "②、如需更换或消除工作区内的图片，请在工作区内右键即可选择！"
                     "③、鼠标进入工作区内后，即更换成工作鼠标样式。"
                     "④、您可以在设置区内设置马赛克画笔大小！"
                     "⑤、重启软件后，已设计的图片将消失，请提前保存！");

// Positions add up through the parents: 编辑框1 at (104, 24) in 分组框2 at (5, 569) lies at (109, 593)
// in the window. Row order is also stacking order among siblings: 标签1 comes after 分组框1 and so lies
// over the board, which is why it lets presses through. Columns left out at a row's end take
// Unit's defaults.
std::vector<Unit> makeUnits()
{
    using U = Units;
    using P = Pointer;
    const QString window;
    const Qt::Alignment centred = Qt::AlignCenter;
    // Equal to Unit's default; rows spell it out only to reach the columns after it.
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // clang-format off
    return {
        // name       unit                parent     left top  width height  text                                                     font          colour           pointer     alignment wraps  passes presses  buddy
        {"分组框1",   &U::workArea,       window,    {  6,   1, 866, 568}, "工作区",                                                   normal12,     black},
        {"画板1",     &U::board,          "分组框1", {  7,  17, 851, 543}, {},                                                        platformFont, platformDefault, P::Work},
        {"标签1",     &U::hint,           window,    {192, 536, 440,  20}, "在画板上点下鼠标左键加马赛克,右键弹出菜单",                   platformFont, black,           P::Default, centred, false, true},
        {"分组框2",   &U::settings,       window,    {  5, 569, 379,  88}, "设置区",                                                   normal12,     black},
        {"标签2",     &U::acrossLabel,    "分组框2", {  8,  24,  90,  20}, "横向马赛克个数",                                           normal12,     platformDefault, P::Default, left,    false, false, "编辑框1"},
        {"编辑框1",   &U::countAcross,    "分组框2", {104,  24,  80,  20}, "5",                                                        normal12,     black},
        {"标签3",     &U::downLabel,      "分组框2", {  8,  56,  90,  20}, "纵向马赛克个数",                                           normal12,     platformDefault, P::Default, left,    false, false, "编辑框2"},
        {"编辑框2",   &U::countDown,      "分组框2", {104,  56,  80,  20}, "5",                                                        normal12,     black},
        {"按钮1",     &U::saveButton,     "分组框2", {208,  13, 155,  33}, "将本次设计保存为图片",                                     bold14,       platformDefault},
        {"按钮2",     &U::restartButton,  "分组框2", {208,  51, 155,  30}, "重启本软件",                                               bold14,       platformDefault},
        {"分组框4",   &U::reminderBox,    window,    {392, 569, 480,  88}, "提醒",                                                     bold12,       red},
        {"标签4",     &U::reminder,       "分组框4", { 16,  15, 456,  70}, reminder,                                                   bold12,       red,             P::Default, left,    true},
        {"分组框3",   &U::footer,         window,    {  5, 658, 866,  78}, "Quenlor团队",                                              normal12,     black},
        {"标签9",     &U::homeCaption,    "分组框3", {304,  16, 216,  16}, "Quenlor博客，最新免费软件，IT资讯：",                       normal14,     grey},
        {"标签7",     &U::homeLink,       "分组框3", {526,  16, 112,  16}, links::homeHost(),                                          normal14,     grey,            P::Hand},
        {"标签6",     &U::customCaption,  "分组框3", {304,  48, 232,  16}, "定制软件，建设博客，论坛，企业站：",                         normal14,     grey},
        {"标签8",     &U::customLink,     "分组框3", {540,  48, 112,  16}, links::customHost(),                                        normal14,     grey,            P::Hand},
        {"标签5",     &U::motto,          "分组框3", { 17,  34, 240,  16}, "Quenlor团队免费软件     实用·方便·个性",                    normal14,     grey},
    };
    // clang-format on
}

} // namespace

QFont unitFont(QFont inherited, const Font &wanted)
{
    // The bold flag has no effect here either.
    if (wanted.pixelSize == 0)
        return inherited;
    // The layout's typeface, then CJK faces that stand in for it where it is missing.
    inherited.setFamilies({"微软雅黑", "Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC",
                           "WenQuanYi Micro Hei"});
    // Set in pixels because the boxes are, and because fittedPixelSize counts down from
    // pixelSize(), which is -1 for a font sized in points.
    inherited.setPixelSize(wanted.pixelSize);
    // Set in both cases, so that a weight in the inherited font does not carry over.
    inherited.setWeight(wanted.bold ? QFont::Bold : QFont::Normal);
    return inherited;
}

QString windowTitle()
{
    return QStringLiteral("Brimlow——Quenlor团队软件");
}

const std::vector<Unit> &units()
{
    // Built on the first call, which must come after this file's colours and reminder are
    // initialised, so not from another file's static initialiser. Later calls return the same
    // vector.
    static const std::vector<Unit> all = makeUnits();
    return all;
}

QString pictureMenuTitle()
{
    // Doubles as the menu's object name in MainWindow.
    return QStringLiteral("图片");
}
QString changePictureText()
{
    return QStringLiteral("更换图片");
}
QString clearPictureText()
{
    return QStringLiteral("清除图片");
}

} // namespace layout
