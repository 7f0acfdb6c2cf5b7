// The floor for any Qt 6 Widgets program here: a window with one picture and
// one line of Chinese text.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("floor");
    auto *layout = new QVBoxLayout(&window);
    auto *picture = new QLabel;
    picture->setPixmap(QPixmap(":/brimlow/sample.jpg"));
    layout->addWidget(picture);
    layout->addWidget(new QLabel("在画板上点下鼠标左键加马赛克"));
    window.show();
    return app.exec();
}
