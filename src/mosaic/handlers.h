#pragma once

#include <QPoint>

class Board;
class History;
class QMimeData;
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
void mosaicBrush(History &history, const QLineEdit &countDown, const QLineEdit &countAcross,
                 QPoint at);
void showPictureMenu(QMenu &menu);
// Asks for a picture file and starts loading it; the board changes once it
// has loaded (showLoadedPicture).
void changePicture(QWidget &window, PictureLoader &loader, Platform &platform);
void showLoadedPicture(QWidget &window, History &history, Platform &platform, const QString &path,
                       const picturefile::ReadResult &result);
void clearPicture(History &history);
// The board's pixels, exactly as saving would write them, on the clipboard.
void copyDesign(const Board &board);
// A picture file named in `data` (as file managers copy and drag them) loads
// as 更换图片 does; image data becomes the picture at once. Anything else
// does nothing.
void takePicture(const QMimeData *data, History &history, PictureLoader &loader);
void saveDesign(const Board &board, const PictureLoader &loader, Platform &platform);
