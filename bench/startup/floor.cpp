// The floor for start-up: a bare Qt 6 Widgets window showing what brimlow's
// window shows, with none of its code: an 851 x 543 picture (the sample
// centred on white) and every text of the window, in the same faces and
// sizes at the same places, all as plain labels.
#include "ui/layout.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <map>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("floor");
    window.setFixedSize(layout::clientSize);
    std::map<QString, QWidget *> byName;
    for (const layout::Unit &row : layout::units()) {
        auto *label = new QLabel(row.parent.isEmpty() ? &window : byName.at(row.parent));
        label->setGeometry(row.geometry);
        if (row.kind == layout::Kind::Board) {
            QPixmap board(row.geometry.size());
            board.fill(Qt::white);
            const QImage sample(":/brimlow/sample.jpg");
            QPainter(&board).drawImage((board.width() - sample.width()) / 2,
                                       (board.height() - sample.height()) / 2, sample);
            label->setPixmap(board);
        } else {
            label->setText(row.text);
            label->setWordWrap(row.name == "标签4");
            label->setAlignment(row.kind == layout::Kind::Label ? Qt::AlignLeft | Qt::AlignVCenter
                                                                : Qt::AlignLeft | Qt::AlignTop);
        }
        if (row.font.pixelSize > 0) {
            QFont font = label->font();
            font.setFamilies({"微软雅黑", "Microsoft YaHei", "Noto Sans CJK SC",
                              "Source Han Sans SC", "WenQuanYi Micro Hei"});
            font.setPixelSize(row.font.pixelSize);
            font.setWeight(row.font.bold ? QFont::Bold : QFont::Normal);
            label->setFont(font);
        }
        byName[row.name] = label;
    }
    window.show();
    return app.exec();
}
