#pragma once

#include <QWidget>

#include <thread>

class Board;
class History;
class PictureLoader;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The one window, built from the layout table. Handlers reach its units
// through these accessors.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // When the window goes on screen. Started as the program, it is shown
    // before its units are built: the display maps it meanwhile, and the
    // units, whose texts load the fonts, are all there by its first paint.
    enum class Showing { WhenOpened, WhileBuilt };
    explicit MainWindow(Showing showing = Showing::WhenOpened);

    // Shows the window, if it is not yet, and announces that it exists.
    void open();

    Board *board() const { return m_board; }
    QLineEdit *countAcross() const;
    QLineEdit *countDown() const;
    QPushButton *saveButton() const;
    QPushButton *restartButton() const;
    QLabel *homeLink() const;
    QLabel *customLink() const;
    QMenu *pictureMenu() const { return m_pictureMenu; }
    QAction *changePictureAction() const { return m_changePicture; }
    QAction *clearPictureAction() const { return m_clearPicture; }
    PictureLoader *pictureLoader() const { return m_pictureLoader; }
    History *history() const { return m_history; }

signals:
    void created();

private:
    Board *m_board = nullptr;
    QMenu *m_pictureMenu = nullptr;
    QAction *m_changePicture = nullptr;
    QAction *m_clearPicture = nullptr;
    PictureLoader *m_pictureLoader = nullptr;
    History *m_history = nullptr;
    std::jthread m_textFitter; // fits the labels' texts while the units are built
};
