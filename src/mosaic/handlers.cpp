#include "handlers.h"

#include "board.h"
#include "brush.h"
#include "pictures/picturefile.h"
#include "platform/platform.h"
#include "ui/layout.h"

#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QMenu>

void mosaicBrush(Board &board, const QLineEdit &countDown, const QLineEdit &countAcross, QPoint at)
{
    // Read at every press, so a count typed in takes effect at the next one.
    const auto rows = mosaic::countFromText(countDown.text());
    const auto cols = mosaic::countFromText(countAcross.text());
    board.paintCells(at, rows, cols);
}

void showPictureMenu(QMenu &menu)
{
    menu.popup(QCursor::pos());
}

void changePicture(Board &board, Platform &platform)
{
    const auto path = platform.showFileDialog(board.window(), layout::openDialog(), {});
    if (!path)
        return;
    const picturefile::ReadResult result = picturefile::read(*path, Board::imageSize);
    if (result.picture.isNull()) {
        // The board keeps its picture and design: a wrong choice loses nothing.
        platform.showError(board.window(),
                           QStringLiteral("无法打开图片“%1”：%2")
                               .arg(QDir::toNativeSeparators(*path), result.error));
        return;
    }
    board.setPicture(result.picture);
}

void clearPicture(Board &board)
{
    board.clearPicture();
}

void saveDesign(const Board &board, Platform &platform)
{
    const auto path = platform.showFileDialog(board.window(), layout::saveDialog(),
                                              QStringLiteral("Quenlor团队Brimlow.jpg"));
    if (!path)
        return;
    const QString error = picturefile::write(board.image(), *path);
    if (!error.isEmpty())
        platform.showError(
            board.window(),
            QStringLiteral("设计未能保存到“%1”：%2").arg(QDir::toNativeSeparators(*path), error));
}
