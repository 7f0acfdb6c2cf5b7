#pragma once

#include <QPoint>

class Board;
class Platform;
class QLineEdit;
class QMenu;

// What the work area does when the user acts on it.

// Paints one block of cells at `at`, sized by the two count fields.
void mosaicBrush(Board &board, const QLineEdit &countDown, const QLineEdit &countAcross, QPoint at);
void showPictureMenu(QMenu &menu);
void changePicture(Board &board, Platform &platform);
void clearPicture(Board &board);
void saveDesign(const Board &board, Platform &platform);
