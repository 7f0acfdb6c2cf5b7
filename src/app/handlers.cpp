#include "handlers.h"

#include "batch/batch.h"
#include "design/design.h"
#include "filenames.h"
#include "mosaic/brush.h"
#include "pictures/loader.h"
#include "pictures/reading.h"
#include "pictures/writing.h"
#include "platform/platform.h"
#include "program.h"
#include "view/board.h"
#include "work/worker.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace {

bool sameFile(const QString &a, const QString &b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

enum class Arrival { AsStep, AsBeginning };

QString pasteFailure(const QString &reason)
{
    return QStringLiteral("无法使用粘贴或拖入的图片：%1").arg(reason);
}

// Loads the file beside the window; once it has loaded, it becomes the
// design's picture, or the user is told why not.
void loadPicture(Program &program, Platform &platform, const QString &path, Arrival arrival)
{
    program.loader.load(
        path, [&program, &platform, path, arrival](const picturefile::ReadResult &result) {
            if (result.picture.isNull()) {
                // The design stays as it is: a wrong choice loses nothing.
                platform.showError(
                    &program.window,
                    QStringLiteral("无法打开图片“%1”：%2").arg(shownName(path), result.error));
                return;
            }
            const Design::Origin origin{path, result.fullSize};
            if (arrival == Arrival::AsBeginning)
                program.design.begin(result.picture, origin);
            else
                program.design.setPicture(result.picture, origin);
        });
}

// What each of several pictures came to, as the user is told it.
QString outcomesSaid(const QList<batch::Outcome> &outcomes)
{
    constexpr qsizetype linesAtMost = 12;
    int written = 0;
    QStringList lines;
    for (const batch::Outcome &outcome : outcomes) {
        const QString name = QFileInfo(shownName(outcome.input.path)).fileName();
        QString line;
        switch (outcome.status) {
        case batch::Status::Written: {
            ++written;
            QStringList kinds;
            for (auto it = outcome.covered.begin(); it != outcome.covered.end(); ++it)
                kinds.append(QStringLiteral("%1 %2 处")
                                 .arg(redaction::rowOf(*redaction::kindNamed(it.key())).name)
                                 .arg(it.value()));
            line = QStringLiteral("%1 → %2（%3）")
                       .arg(name, QFileInfo(outcome.input.output).fileName(),
                            kinds.join(QStringLiteral("、")));
            break;
        }
        case batch::Status::Unchanged:
            line = QStringLiteral("%1：没有找到需要遮盖的内容，没有另存").arg(name);
            break;
        default:
            line = QStringLiteral("%1：%2").arg(name, outcome.reason);
        }
        if (lines.size() < linesAtMost)
            lines.append(line);
    }
    if (outcomes.size() > linesAtMost)
        lines.append(QStringLiteral("……另有 %1 张").arg(outcomes.size() - linesAtMost));
    return QStringLiteral("%1 张图片中 %2 张已打码并另存为“原名_打码”：\n\n%3\n\n")
               .arg(outcomes.size())
               .arg(written)
               .arg(lines.join(QLatin1Char('\n')))
        + redaction::notLookedFor(true);
}

// Several pictures at once (dropped, pasted as a list, given at the start):
// all covered by 自动打码 and each saved beside its original as NAME_打码, as
// brimlow-batch saves them, the first result then shown for review; or the
// first opened alone, as one picture is.
void openPictures(Program &program, Platform &platform, const QStringList &paths, Arrival arrival)
{
    if (paths.size() == 1)
        return loadPicture(program, platform, paths.first(), arrival);
    QWidget *window = &program.window;
    if (!platform.confirm(window,
                          QStringLiteral("一次给了 %1 张图片。要为它们全部自动打码，"
                                         "并把每张另存为“原名_打码”放在原图旁边吗？"
                                         "原图不会改动。\n\n选“否”只打开第一张“%2”。")
                              .arg(paths.size())
                              .arg(QFileInfo(shownName(paths.first())).fileName()))) {
        loadPicture(program, platform, paths.first(), arrival);
        return platform.inform(
            window,
            QStringLiteral("只打开了第一张图片，其余 %1 张没有打开。").arg(paths.size() - 1));
    }
    QList<batch::Input> inputs;
    for (const QString &path : paths)
        inputs.append({path, picturefile::markedName(path, QStringLiteral("_打码")), {}, {}});
    struct Covered {
        QList<batch::Outcome> outcomes;
        QString error;
    };
    program.worker.start<Covered>(
        [inputs, redaction = program.redactor.settings()](WorkState &work) {
            Covered covered;
            Redactor::Session helper(redaction);
            for (qsizetype i = 0; i < inputs.size() && !work.cancelled; ++i) {
                covered.outcomes.append(batch::handle(inputs[i], {}, helper, work));
                work.permille = int((i + 1) * 1000 / inputs.size());
            }
            return covered;
        },
        [&program, &platform, arrival](const Covered &covered) {
            if (!covered.error.isEmpty())
                return platform.showError(&program.window, covered.error);
            const QList<batch::Outcome> &outcomes = covered.outcomes;
            platform.inform(&program.window, outcomesSaid(outcomes));
            const auto first = std::find_if(outcomes.begin(), outcomes.end(), [](const auto &o) {
                return o.status == batch::Status::Written;
            });
            if (first != outcomes.end())
                loadPicture(program, platform, first->input.output, arrival);
        },
        {.escapeCancels = true,
         .progress = QStringLiteral("正在为 %1 张图片自动打码……").arg(paths.size())});
}

// Image data names no file: the one opened last is still the one that saving
// over asks about.
void takeDataPicture(Program &program, const QImage &picture)
{
    program.design.setPicture(picture, program.design.origin());
}

// Writes the image to the file the user names. The dialog asks whether to
// replace a file; the photo the design was made from deserves one more
// question, about the file of that name.
void savePicture(Program &program, Platform &platform, const QImage &image,
                 const std::function<QString(const QString &name)> &question,
                 const QString &proposedName = QStringLiteral("Quenlor团队Brimlow.jpg"))
{
    QWidget *window = &program.window;
    const auto path = platform.showFileDialog(window, saveDialog(), proposedName);
    if (!path)
        return;
    if (sameFile(*path, program.design.origin().path)
        && !platform.confirm(window, question(shownName(*path))))
        return;
    const auto report = [window, &platform,
                         name = shownName(*path)](const PictureSaver::Saved &saved) {
        if (!saved.error.isEmpty())
            platform.showError(window,
                               QStringLiteral("设计未能保存到“%1”：%2").arg(name, saved.error));
        else if (!saved.readBack) // a file system may accept bytes it does not keep
            platform.showError(
                window, QStringLiteral("设计已写入“%1”，但读回核对失败，文件可能已损坏").arg(name));
    };
    // A whole photo takes seconds to encode: beside the window.
    if (image.size() != Design::boardSize) {
        program.saver.save(image, *path, report);
        return;
    }
    const QString error = picturefile::write(image, *path);
    report({error, error.isEmpty() && picturefile::decodesTo(*path, image.size())});
}

// 保存整张图片 proposes the picture's own name with _打码, beside it, in its
// own format where the program writes that (PNG otherwise); a picture that
// came from no file gets the window's own name.
QString wholePictureName(const Design::Origin &origin)
{
    if (origin.path.isEmpty())
        return QStringLiteral("Quenlor团队Brimlow.jpg");
    return picturefile::markedName(shownName(origin.path), QStringLiteral("_打码"));
}

// The picture alone, without the board's margin around a small one.
QImage wholePicture(const Design &design)
{
    const QRect area = design.pictureArea();
    return area == design.canvas().rect() ? design.canvas() : design.canvas().copy(area);
}

// A plan's covers, made for a part of the canvas, where that part lies.
QList<mosaic::Block> placed(const QList<mosaic::Block> &covers, QPoint part)
{
    QList<mosaic::Block> onCanvas;
    for (const mosaic::Block &block : covers)
        onCanvas.append({block.at + part, block.counts, block.cell});
    return onCanvas;
}

// 自动打码's plan for the picture carried out on the canvas: its covers
// painted, as one step, and outlined on the board for the user to review.
void coverAsPlanned(Program &program, const redaction::Plan &plan, QRect picture)
{
    QList<QRect> covered;
    for (const mosaic::Block &block : plan.covers)
        covered.append(mosaic::blockArea(picture.size(), block).translated(picture.topLeft()));
    program.design.cover(placed(plan.covers, picture.topLeft()));
    program.window.units().board->outline(covered);
}

} // namespace

void mosaicBrush(Program &program, QPoint at)
{
    // Read at every press, so a count typed in takes effect at the next one.
    const layout::Units &units = program.window.units();
    program.design.press(at,
                         {mosaic::countFromText(units.countAcross->text()),
                          mosaic::countFromText(units.countDown->text())});
}

void continueStroke(Program &program, QPoint at)
{
    program.design.strokeTo(at);
}

void endStroke(Program &program)
{
    program.design.endStroke();
}

void coverByHand(Program &program, Platform &platform, QRect rect)
{
    const QRect area = rect & program.design.pictureArea();
    if (area.isEmpty())
        return;
    program.redactor.start(
        program.design.canvas().copy(area),
        [&program, &platform, area](const Redactor::Result &result) {
            if (!result.error.isEmpty())
                return platform.showError(&program.window, result.error);
            const int cell = std::max(mosaic::cellSize, std::min(area.width(), area.height()) / 4);
            const auto cells
                = [cell](int pixels) { return std::int64_t((pixels + cell - 1) / cell); };
            const QList<mosaic::Block> covers
                = QList<mosaic::Block>{{area.topLeft(),
                                        {cells(area.width()), cells(area.height())},
                                        cell}}
                + placed(result.plan.covers, area.topLeft());
            program.design.cover(covers, area);
            program.window.units().board->outline({area});
        });
}

void showPictureMenu(Program &program)
{
    program.window.units().pictureMenu->popup(QCursor::pos());
}

void changePicture(Program &program, Platform &platform)
{
    const auto path = platform.showFileDialog(&program.window, openDialog(), {});
    if (path)
        loadPicture(program, platform, *path, Arrival::AsStep);
}

void clearPicture(Program &program)
{
    program.design.clearPicture();
}

void copyDesign(Program &program, Platform &platform)
{
    const QImage picture = wholePicture(program.design);
    if (!program.design.isLarge()) {
        QGuiApplication::clipboard()->setImage(picture);
        return;
    }
    // Qt would encode the image only when another program asks for it, on
    // the window's thread: a whole photo is encoded beforehand, beside it.
    program.saver.encodePng(picture, [&program, &platform](const PictureSaver::Encoded &png) {
        if (!png.error.isEmpty()) {
            platform.showError(&program.window, QStringLiteral("无法复制设计：%1").arg(png.error));
            return;
        }
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png.bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    });
}

void takePicture(Program &program, Platform &platform, const QMimeData *data)
{
    if (!data)
        return;
    // Every question to the clipboard's owner may wait out a timeout when it
    // does not answer: ask for its formats once, then fetch only the one taken.
    const QStringList formats = data->formats();
    if (formats.contains(QStringLiteral("text/uri-list"))) {
        QStringList paths;
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                paths.append(openablePath(url));
        if (!paths.isEmpty())
            openPictures(program, platform, paths, Arrival::AsStep);
        return;
    }
    const auto encoded = std::find_if(formats.begin(), formats.end(), [](const QString &format) {
        return format.startsWith(QStringLiteral("image/"));
    });
    if (encoded != formats.end()) {
        // Decoded as a file is, with the same limits.
        program.loader.loadData(
            data->data(*encoded), [&program, &platform](const picturefile::ReadResult &result) {
                if (result.picture.isNull())
                    platform.showError(&program.window, pasteFailure(result.error));
                else
                    takeDataPicture(program, result.picture);
            });
    } else if (formats.contains(QStringLiteral("application/x-qt-image"))) {
        // An image of this program's own: already decoded.
        const QImage picture = qvariant_cast<QImage>(data->imageData());
        if (picture.isNull())
            platform.showError(&program.window, pasteFailure(QStringLiteral("不支持的图像格式")));
        else
            takeDataPicture(program, picture);
    }
}

void paste(Program &program, Platform &platform)
{
    // Text goes to the count field that has the focus now, if one has.
    QLineEdit *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    const layout::Units &units = program.window.units();
    if (field != units.countAcross && field != units.countDown)
        field = nullptr;
    const ClipboardFetch fetch = platform.clipboardFetch();
    if (!fetch) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        if (field && data && data->hasText() && !data->hasUrls() && !data->hasImage())
            return field->insert(data->text());
        return takePicture(program, platform, data);
    }
    // No picture the loader would take is larger, compressed, than its
    // pixels: what is larger is not one.
    constexpr qint64 largest = Design::canvasByteBound + 1024 * 1024;
    program.worker.start<ClipboardContent>(
        [fetch](WorkState &work) { return fetch(work.cancelled, largest); },
        [&program, &platform, field = QPointer<QLineEdit>(field)](const ClipboardContent &content) {
            if (!content.error.isEmpty())
                return platform.showError(&program.window, pasteFailure(content.error));
            if (content.format.isEmpty())
                return;
            if (content.format == QLatin1String("STRING"))
                return field ? field->insert(QString::fromLatin1(content.data)) : void();
            if (!content.format.contains('/') || content.format.startsWith("text/plain"))
                return field ? field->insert(QString::fromUtf8(content.data)) : void();
            QMimeData data;
            data.setData(content.format, content.data);
            takePicture(program, platform, &data);
        },
        {.escapeCancels = true});
}

void saveDesign(Program &program, Platform &platform)
{
    // What the board shows, as the window has always saved it.
    const QImage shown = program.window.units().board->shownPixels();
    const QSize photo = program.design.origin().fullSize;
    savePicture(program, platform, shown, [&](const QString &name) {
        return QStringLiteral("“%1”是当前打开的图片（%2 × %3 像素）。保存会把它换成 %4 × %5 "
                              "像素的设计，原来的图片将会丢失。\n\n仍要替换它吗？")
            .arg(name)
            .arg(photo.width())
            .arg(photo.height())
            .arg(shown.width())
            .arg(shown.height());
    });
}

void saveWholePicture(Program &program, Platform &platform)
{
    const QImage canvas = wholePicture(program.design);
    const QSize photo = program.design.origin().fullSize;
    savePicture(
        program, platform, canvas,
        [&](const QString &name) {
            return QStringLiteral("“%1”是当前打开的照片（%2 × %3 像素）。保存会把这张照片换成"
                                  "打了马赛克的设计（%4 × %5 像素），原来的照片将会丢失。"
                                  "\n\n仍要替换它吗？")
                .arg(name)
                .arg(photo.width())
                .arg(photo.height())
                .arg(canvas.width())
                .arg(canvas.height());
        },
        wholePictureName(program.design.origin()));
}

void autoRedact(Program &program, Platform &platform)
{
    // The whole picture is looked at beside the window; what is found is
    // covered as one step.
    const QRect picture = program.design.pictureArea();
    program.redactor.start(wholePicture(program.design),
                           [&program, &platform, picture](const Redactor::Result &result) {
                               QWidget *window = &program.window;
                               if (!result.error.isEmpty())
                                   return platform.showError(window, result.error);
                               if (result.plan.languageDataMissing)
                                   return platform.showError(window,
                                                             redaction::summary(result.plan));
                               coverAsPlanned(program, result.plan, picture);
                               platform.inform(window, redaction::summary(result.plan));
                           });
}

void openAtStart(Program &program, Platform &platform, const QStringList &paths)
{
    openPictures(program, platform, paths, Arrival::AsBeginning);
}

FileDialogSettings openDialog()
{
    // The window's own filter first, and chosen; then every picture the
    // program opens, and anything at all.
    QStringList patterns;
    for (const QString &suffix : picturefile::readableSuffixes())
        patterns.append("*." + suffix);
    return {"通用对话框1",
            FileDialogSettings::Mode::Open,
            {"jpg/bmp/gif (*.jpg *.bmp *.gif)", "所有图片 (" + patterns.join(' ') + ")",
             "所有文件 (*)"},
            {}};
}

FileDialogSettings saveDialog()
{
    return {"通用对话框2", FileDialogSettings::Mode::Save, {}, {}};
}
