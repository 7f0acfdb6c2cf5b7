#pragma once

#include <QPoint>
#include <QRect>

class QMimeData;
class Platform;
class QString;
struct FileDialogSettings;
struct Program;

// What the program does when the user acts on the window.

// Paints one block of cells at a canvas point, sized by the two count fields.
void mosaicBrush(Program &program, QPoint at);
// The left button moves on from a press, and is let go: the stroke it began.
void continueStroke(Program &program, QPoint at);
void endStroke(Program &program);
void showPictureMenu(Program &program);
// Shift and a drag drew a rectangle: it is covered so that nothing in it can
// be read, with the covers 自动打码 gives what lies there (text under cells
// as tall as its characters, codes destroyed) over cells of a quarter of
// its shorter side, as one step.
void coverByHand(Program &program, Platform &platform, QRect rect);
// Asks for a picture file and starts loading it; the design changes once it
// has loaded.
void changePicture(Program &program, Platform &platform);
void clearPicture(Program &program);
// The picture, exactly as saving it whole would write it, on the clipboard.
void copyDesign(Program &program, Platform &platform);
// A picture file named in `data` (as file managers copy and drag them) loads
// as 更换图片 does; image data becomes the picture at once. Anything else
// does nothing.
void takePicture(Program &program, Platform &platform, const QMimeData *data);
// Ctrl+V: the clipboard's content, fetched beside the window where the
// platform can: a picture taken as takePicture() takes it, text pasted into
// the count field that has the focus.
void paste(Program &program, Platform &platform);
// 按钮1 writes what the board shows; 保存整张图片 the whole picture (the
// canvas less the board's margin), encoded beside the window when it is not
// the board's size.
void saveDesign(Program &program, Platform &platform);
void saveWholePicture(Program &program, Platform &platform);
// Finds what must be hidden in the whole picture, covers it and says what
// the mosaic could not hide.
void autoRedact(Program &program, Platform &platform);
// The picture given at start loads in place of the sample: the design
// begins with it, so it is no step of the history.
void openAtStart(Program &program, Platform &platform, const QStringList &paths);

// How the window's two file dialogs are set up.
FileDialogSettings openDialog();
FileDialogSettings saveDialog();
