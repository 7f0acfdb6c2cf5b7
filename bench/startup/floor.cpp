// The floor for start-up: a bare Qt 6 Widgets window showing what brimlow's
// window shows, with none of its code: an 851 x 543 picture (the sample
// centred on white) and every text of the window, in the same faces and
// sizes at the same places. Built as plain labels; with FLOOR_STOCK_WIDGETS,
// as Qt's own group boxes, line edits and buttons where the window has them.
#include "ui/layout.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <map>
#include <type_traits>

namespace {

QLabel *boardLabel(QWidget *parent, QSize size)
{
    auto *label = new QLabel(parent);
    QPixmap board(size);
    board.fill(Qt::white);
    const QImage sample(":/brimlow/sample.jpg");
    QPainter(&board).drawImage((board.width() - sample.width()) / 2,
                               (board.height() - sample.height()) / 2, sample);
    label->setPixmap(board);
    return label;
}

QWidget *textLabel(const layout::Unit &row, QWidget *parent)
{
    auto *label = new QLabel(row.text, parent);
    label->setWordWrap(row.wraps);
    label->setAlignment(std::holds_alternative<QLabel * layout::Units::*>(row.slot)
                            ? row.alignment
                            : Qt::AlignLeft | Qt::AlignTop);
    label->setFont(layout::unitFont(label->font(), row.font));
    return label;
}

#ifdef FLOOR_STOCK_WIDGETS
// Each gets its font before its text: a stock widget measures its text as
// soon as it has one.
template <typename Widget> QWidget *stockWidget(const layout::Unit &row, QWidget *parent)
{
    auto *widget = new Widget(parent);
    widget->setFont(layout::unitFont(widget->font(), row.font));
    if constexpr (std::is_same_v<Widget, QGroupBox>)
        widget->setTitle(row.text);
    else
        widget->setText(row.text);
    return widget;
}
#endif

QWidget *createUnit(const layout::Unit &row, QWidget *parent)
{
    return std::visit(
        [&](auto member) -> QWidget * {
            using Kind = std::remove_pointer_t<
                std::remove_reference_t<decltype(std::declval<layout::Units>().*member)>>;
            if constexpr (std::is_same_v<Kind, Board>)
                return boardLabel(parent, row.geometry.size());
#ifdef FLOOR_STOCK_WIDGETS
            else if constexpr (!std::is_same_v<Kind, QLabel>)
                return stockWidget<Kind>(row, parent);
#endif
            else
                return textLabel(row, parent);
        },
        row.slot);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("floor");
    window.setFixedSize(layout::clientSize);
    std::map<QString, QWidget *> byName;
    for (const layout::Unit &row : layout::units()) {
        QWidget *unit = createUnit(row, row.parent.isEmpty() ? &window : byName.at(row.parent));
        unit->setGeometry(row.geometry);
        byName[row.name] = unit;
    }
    window.show();
    return app.exec();
}
