#include "mainwindow.h"

#include "layout.h"
#include "mosaic/board.h"
#include "resources.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <map>

namespace {

QFont unitFont(QFont font, const layout::Font &spec)
{
    if (spec.pixelSize == 0)
        return font;
    // The layout's typeface, then CJK faces that stand in for it where it is missing.
    font.setFamilies({"微软雅黑", "Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC",
                      "WenQuanYi Micro Hei"});
    font.setPixelSize(spec.pixelSize);
    font.setWeight(spec.bold ? QFont::Bold : QFont::Normal);
    return font;
}

QWidget *createUnit(const layout::Unit &spec, QWidget *parent)
{
    switch (spec.kind) {
    case layout::Kind::GroupBox:
        return new QGroupBox(spec.text, parent);
    case layout::Kind::Label: {
        auto *label = new QLabel(spec.text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    case layout::Kind::EditBox: {
        auto *edit = new QLineEdit(spec.text, parent);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::white);
        edit->setPalette(palette);
        return edit;
    }
    case layout::Kind::Button:
        return new QPushButton(spec.text, parent);
    case layout::Kind::Board:
        return new Board(parent);
    }
    return nullptr;
}

void applyLook(QWidget *unit, const layout::Unit &spec)
{
    unit->setObjectName(spec.name);
    unit->setGeometry(spec.geometry);
    unit->setFont(unitFont(unit->font(), spec.font));
    if (spec.textColor.isValid()) {
        QPalette palette = unit->palette();
        palette.setColor(QPalette::WindowText, spec.textColor);
        palette.setColor(QPalette::Text, spec.textColor);
        unit->setPalette(palette);
    }
    if (spec.handPointer)
        unit->setCursor(Qt::PointingHandCursor);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(layout::windowTitle());
    move(layout::windowLeft, layout::windowTop);
    setFixedSize(layout::clientSize);

    std::map<QString, QWidget *> byName;
    for (const layout::Unit &spec : layout::units()) {
        QWidget *parentUnit = spec.parent.isEmpty() ? this : byName.at(spec.parent);
        QWidget *unit = createUnit(spec, parentUnit);
        applyLook(unit, spec);
        byName[spec.name] = unit;
    }

    m_board = findChild<Board *>("画板1");
    m_board->setPicture(resources::samplePicture());
    m_board->setCursor(resources::workCursor());

    auto *hint = findChild<QLabel *>("标签1");
    hint->setAlignment(Qt::AlignCenter);
    // The hint lies over the board's lower edge; presses go through to the board.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    findChild<QLabel *>("标签4")->setWordWrap(true);
    findChild<QLabel *>("标签2")->setBuddy(countAcross());
    findChild<QLabel *>("标签3")->setBuddy(countDown());

    m_pictureMenu = new QMenu(layout::pictureMenuTitle(), this);
    m_pictureMenu->setObjectName(layout::pictureMenuTitle());
    m_changePicture = m_pictureMenu->addAction(layout::changePictureText());
    m_clearPicture = m_pictureMenu->addAction(layout::clearPictureText());
}

void MainWindow::open()
{
    show();
    emit created();
}

QLineEdit *MainWindow::countAcross() const { return findChild<QLineEdit *>("编辑框1"); }
QLineEdit *MainWindow::countDown() const { return findChild<QLineEdit *>("编辑框2"); }
QPushButton *MainWindow::saveButton() const { return findChild<QPushButton *>("按钮1"); }
QPushButton *MainWindow::restartButton() const { return findChild<QPushButton *>("按钮2"); }
QLabel *MainWindow::homeLink() const { return findChild<QLabel *>("标签7"); }
QLabel *MainWindow::customLink() const { return findChild<QLabel *>("标签8"); }
