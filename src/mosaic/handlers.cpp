/*
 * Turns user actions into calls on the history, the loader, the clipboard and the platform's
 * dialogs, and keeps no state of its own. Changes to the design go through History, so they can be
 * undone, while copying and saving only read the board. A picture file takes two stages:
 * changePicture or takePicture hands its path to the loader, and showLoadedPicture receives the
 * result, a picture or an error.
 */
#include "handlers.h"

#include "board.h"
#include "brush.h"
#include "history.h"
#include "pictures/loader.h"
#include "pictures/picturefile.h"
#include "platform/platform.h"
#include "ui/layout.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

namespace {

QString shownName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool sameFile(const QString &a, const QString &b)
{
    // The canonical path resolves links and dots, so two spellings of one file compare equal. It
    // is empty for a file that does not exist: without the check below, two missing files would
    // count as the same.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

void mosaicBrush(History &history, const QLineEdit &countDown, const QLineEdit &countAcross,
                 QPoint at)
{
    // Read at every press, so a count typed in takes effect at the next one.
    const auto rows = mosaic::countFromText(countDown.text());
    const auto cols = mosaic::countFromText(countAcross.text());
    // "3.9" counts as 3 and "abc" as 0; a count of 0 leaves an empty block, for which the history
    // records no step.
    history.press(at, rows, cols);
}

void showPictureMenu(QMenu &menu)
{
    // popup() returns at once, unlike exec(), so nothing here waits for the choice.
    menu.popup(QCursor::pos());
}

void changePicture(QWidget &window, PictureLoader &loader, Platform &platform)
{
    const auto path = platform.showFileDialog(&window, layout::openDialog(), {});
    if (path)
        loader.load(*path);
}

void showLoadedPicture(QWidget &window, History &history, Platform &platform, const QString &path,
                       const picturefile::ReadResult &result)
{
    if (result.picture.isNull()) {
        // The board keeps its picture and design: a wrong choice loses nothing.
        platform.showError(
            &window, QStringLiteral("无法打开图片“%1”：%2").arg(shownName(path), result.error));
        return;
    }
    history.setPicture(result.picture);
}

void clearPicture(History &history)
{
    // A null picture goes through the same step as a real one, so undo brings the old board back.
    history.setPicture({});
}

void copyDesign(const Board &board)
{
    QGuiApplication::clipboard()->setImage(board.image());
}

void takePicture(const QMimeData *data, History &history, PictureLoader &loader)
{
    if (!data)
        return;
    if (data->hasUrls()) {
        // Only the first URL counts; value(0) gives an empty URL for an empty list, which is no
        // local file.
        const QUrl first = data->urls().value(0);
        if (first.isLocalFile())
            loader.load(first.toLocalFile());
    } else if (data->hasImage()) {
        history.setPicture(qvariant_cast<QImage>(data->imageData()));
    }
}

void saveDesign(const Board &board, const PictureLoader &loader, Platform &platform)
{
    QWidget *window = board.window();
    const auto path = platform.showFileDialog(window, layout::saveDialog(),
                                              QStringLiteral("Quenlor团队Brimlow.jpg"));
    if (!path)
        return;
    // The dialog has asked whether to replace the file; the photo the design
    // was made from deserves one more question, since the design is smaller.
    if (sameFile(*path, loader.lastOpenedPath())) {
        const QSize picture = loader.lastOpenedSize();
        const QSize design = board.image().size();
        const QString question
            = QStringLiteral("“%1”是当前打开的图片（%2 × %3 像素）。保存会把它换成 %4 × %5 "
                             "像素的设计，原来的图片将会丢失。\n\n仍要替换它吗？")
                  .arg(shownName(*path))
                  .arg(picture.width())
                  .arg(picture.height())
                  .arg(design.width())
                  .arg(design.height());
        if (!platform.confirm(window, question))
            return;
    }
    const QString error = picturefile::write(board.image(), *path);
    if (!error.isEmpty()) {
        platform.showError(window,
                           QStringLiteral("设计未能保存到“%1”：%2").arg(shownName(*path), error));
        // Stops here so that one failed save does not also report a failed check below.
        return;
    }
    // A file system may accept bytes it does not keep: read the file back.
    if (!picturefile::decodesTo(*path, board.image().size()))
        platform.showError(
            window,
            QStringLiteral("设计已写入“%1”，但读回核对失败，文件可能已损坏").arg(shownName(*path)));
}
