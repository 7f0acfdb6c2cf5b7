#pragma once

#include <QPoint>

class Board;
class Platform;
class PictureLoader;
class QLineEdit;
class QMenu;
class QString;
class QWidget;
namespace picturefile {
struct ReadResult;
}

// What the work area does when the user acts on it.

// Paints one block of cells at `at`, sized by the two count fields.
void mosaicBrush(Board &board, const QLineEdit &countDown, const QLineEdit &countAcross, QPoint at);
void showPictureMenu(QMenu &menu);
// Asks for a picture file and starts loading it; the board changes once it
// has loaded (showLoadedPicture).
void changePicture(QWidget &window, PictureLoader &loader, Platform &platform);
void showLoadedPicture(Board &board, Platform &platform, const QString &path,
                       const picturefile::ReadResult &result);
void clearPicture(Board &board);
void saveDesign(const Board &board, const PictureLoader &loader, Platform &platform);
