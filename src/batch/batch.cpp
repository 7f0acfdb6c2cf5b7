/*
 * Finds and covers what must be hidden in many picture files, without a window. inputsOf() turns
 * the paths given into a list of inputs, each with its output path or with a problem already
 * known. handle() takes one input through reading, searching, covering, writing and reading back,
 * and returns at the first step that settles its outcome; report() turns the outcomes into JSON.
 * Whether a copy would land on an original is tested twice: across the whole list in eachOnce(),
 * and on disk in handle().
 */
#include "batch.h"

#include "mosaic/brush.h"
#include "pictures/reading.h"
#include "pictures/writing.h"
#include "work/worker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSet>

#include <algorithm>

namespace batch {
namespace {

// The largest picture the window opens whole, which is covered whole here.
constexpr qint64 largestPicture = qint64(512) * 1024 * 1024;

// Where a picture's covered copy goes: beside it, or under the output
// folder at the place it has under the folder it was found in.
QString outputFor(const QString &path, const QString &foundIn, const Options &options)
{
    const QString marked = picturefile::markedName(path, options.suffix);
    if (options.outputFolder.isEmpty())
        return marked;
    // With /in scanned and /out as the output folder, /in/a/b.png has the relative path "a" and
    // goes into /out/a. A file named outright has no such folder and goes into /out itself.
    const QString under = foundIn.isEmpty()
        ? QString()
        : QDir(foundIn).relativeFilePath(QFileInfo(path).absolutePath());
    // A picture right in the scanned folder has the relative path ".", which cleanPath() takes out
    // again.
    return QDir::cleanPath(QDir(options.outputFolder).filePath(under) + QLatin1Char('/')
                           + QFileInfo(marked).fileName());
}

// The picture as the window's canvas holds it: opaque, on white where it is
// not. Handed over, so that covering an opaque one copies nothing.
QImage asCanvas(QImage picture)
{
    if (picture.format() == QImage::Format_RGB32)
        return picture;
    QImage canvas(picture.size(), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, which would show through wherever the picture is
    // transparent.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, picture);
    return canvas;
}

// The path of the file a path names, or would name once written: its
// folder's real path and its name.
QString fileOf(const QString &path)
{
    // Two spellings of one existing file, through a link or "..", give the same string, so the
    // result can serve as a key.
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, so a copy still to be written
    // is named through its folder. If that is missing too, the absolute path has to do, with its
    // links unresolved.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

// Each picture once (a file and the folder it is in, a name given twice),
// and the copies' names settled in the order given, before any is written.
QList<Input> eachOnce(QList<Input> inputs, const Options &options)
{
    // This set must be complete before the second pass, because a copy may collide with an
    // original that comes later in the list.
    QSet<QString> pictures;
    inputs.removeIf([&](const Input &input) {
        // Inputs with a problem stay, even repeated ones, so that each gets its outcome.
        if (!input.problem.isEmpty())
            return false;
        const QString picture = fileOf(input.path);
        if (pictures.contains(picture))
            return true;
        pictures.insert(picture);
        return false;
    });
    QHash<QString, QString> copies; // by the file each is written to: the picture's path
    for (Input &input : inputs) {
        if (!input.problem.isEmpty() || options.check)
            continue;
        const QString copy = fileOf(input.output);
        // With one output folder, /x/a.png and /y/a.png lead to the same copy: the first keeps the
        // name and the second gets a problem, which handle() reports as failed. A copy that is its
        // own original passes here, and handle() skips it with its own reason.
        if (const auto earlier = copies.constFind(copy); earlier != copies.cend())
            input.problem = QStringLiteral("“%1”也是“%2”的输出，同名的两份不能写到一处")
                                .arg(input.output, *earlier);
        else if (copy != fileOf(input.path) && pictures.contains(copy))
            input.skip
                = QStringLiteral("“%1”是这次给出的另一张原图，原图不会被覆盖").arg(input.output);
        else
            copies.insert(copy, input.path);
    }
    return inputs;
}

} // namespace

QList<Input> inputsOf(const Options &options)
{
    QStringList suffixes;
    for (const QString &suffix : picturefile::readableSuffixes())
        suffixes.append(QStringLiteral("*.") + suffix);
    // An output folder that does not exist yet gives an empty path, which matches no scanned
    // folder below; it holds no copies to leave out either.
    const QString outputFolder = options.outputFolder.isEmpty()
        ? QString()
        : QFileInfo(options.outputFolder).canonicalFilePath();
    QList<Input> inputs;
    for (const QString &path : options.paths) {
        const QFileInfo given(path);
        if (given.isFile()) {
            // A file named outright is taken even if it looks like a copy; isCopy() is asked about
            // scanned files alone.
            inputs.append({path, outputFor(path, {}, options), {}, {}});
            continue;
        }
        if (!given.isDir()) {
            inputs.append({path, {}, QStringLiteral("找不到“%1”").arg(path), {}});
            continue;
        }
        // Copies written into a folder below the one scanned are not
        // pictures to cover, on the next run either.
        const QString below = outputFolder.startsWith(given.canonicalFilePath() + u'/')
            ? outputFolder + u'/'
            : QString();
        // An empty suffix has to be ruled out first: every name ends with an empty string, so each
        // file would count as a copy.
        const auto isCopy = [&](const QString &file) {
            return (!options.suffix.isEmpty()
                    && QFileInfo(file).completeBaseName().endsWith(options.suffix))
                || (!below.isEmpty() && QFileInfo(file).canonicalFilePath().startsWith(below));
        };
        QStringList found;
        QDirIterator it(path, suffixes, QDir::Files,
                        options.recursive ? QDirIterator::Subdirectories
                                          : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!isCopy(file))
                found.append(file);
        }
        // The iterator's order is unspecified. Sorting makes the order repeatable, and with it
        // which of two clashing pictures keeps the output name.
        std::sort(found.begin(), found.end());
        for (const QString &file : std::as_const(found))
            inputs.append({file, outputFor(file, path, options), {}, {}});
    }

    return eachOnce(inputs, options);
}

Outcome handle(const Input &input, const Options &options, Redactor::Session &helper,
               WorkState &stop)
{
    const std::atomic_bool &cancelled = stop.cancelled;
    Outcome outcome;
    outcome.input = input;
    // Returns the outcome as filled in so far, so a failure after reading still reports the
    // picture's size.
    const auto failed = [&](const QString &reason) {
        outcome.status = Status::Failed;
        outcome.reason = reason;
        return outcome;
    };
    if (!input.problem.isEmpty())
        return failed(input.problem);
    if (!input.skip.isEmpty()) {
        outcome.status = Status::Skipped;
        outcome.reason = input.skip;
        return outcome;
    }
    // Asked when the input's turn comes, so files written for earlier inputs count too.
    if (!options.check) {
        const QFileInfo output(input.output);
        // Stands before the overwrite test, so that --overwrite cannot replace the original. The
        // paths are compared in canonical form, which needs the output to exist.
        if (output.exists()
            && output.canonicalFilePath() == QFileInfo(input.path).canonicalFilePath()) {
            outcome.status = Status::Skipped;
            outcome.reason = QStringLiteral("输出文件就是原图，原图不会被覆盖");
            return outcome;
        }
        if (output.exists() && !options.overwrite) {
            outcome.status = Status::Skipped;
            outcome.reason
                = QStringLiteral("“%1”已经存在（加上 --overwrite 才会替换它）").arg(input.output);
            return outcome;
        }
    }

    picturefile::ReadResult read
        = picturefile::read(input.path, {QSize(1, 1), largestPicture}, &cancelled);
    if (read.picture.isNull())
        return failed(read.error);
    outcome.size = read.fullSize;
    // A picture that was not read at its full size is refused, since its copy would have other
    // dimensions than the original.
    if (read.picture.size() != read.fullSize)
        return failed(QStringLiteral("图片太大（%1 × %2 像素），无法整张打码")
                          .arg(read.fullSize.width())
                          .arg(read.fullSize.height()));
    QImage picture = asCanvas(std::move(read.picture));

    // The search runs on the same canvas that is painted later, so the places in the plan fit it
    // without conversion.
    const Redactor::Result looked = helper.look(picture, cancelled);
    if (!looked.error.isEmpty())
        return failed(looked.error);
    const redaction::Plan &plan = looked.plan;
    outcome.summary = redaction::summary(plan);
    // Comes before the test for an empty plan: a search that lacked its language data and found
    // nothing would otherwise be reported as unchanged.
    if (plan.languageDataMissing)
        return failed(outcome.summary);
    // A find spread over several items counts once: of three items where two continue the first,
    // one is added.
    for (const redaction::Found &item : plan.items)
        if (!item.continues)
            ++outcome.covered[redaction::rowOf(item.kind).wireName];
    if (plan.items.isEmpty()) {
        outcome.status = Status::Unchanged;
        outcome.reason = QStringLiteral("没有找到需要遮盖的内容");
        return outcome;
    }
    if (options.check) {
        outcome.status = Status::Found;
        outcome.reason = QStringLiteral("检查模式，没有写入");
        return outcome;
    }

    for (const mosaic::Block &block : plan.covers)
        mosaic::paintMosaic(picture, block);
    // Made this late so that pictures with nothing to cover, and check runs, leave no empty
    // folders. An existing folder counts as success.
    if (!QDir().mkpath(QFileInfo(input.output).absolutePath()))
        return failed(
            QStringLiteral("无法创建文件夹“%1”").arg(QFileInfo(input.output).absolutePath()));
    // An empty string means success; anything else is the reason for the failure.
    const QString written = picturefile::write(picture, input.output, &stop);
    if (!written.isEmpty())
        return failed(written);
    // A write without an error is not enough: the file must also decode to the expected size. One
    // that does not is left in place by this function and reported as failed.
    if (!picturefile::decodesTo(input.output, picture.size()))
        return failed(
            QStringLiteral("已写入“%1”，但读回核对失败，文件可能已损坏").arg(input.output));
    outcome.status = Status::Written;
    return outcome;
}

QString statusName(Status status)
{
    // With no default case, a compiler can warn about a status added later without a name here.
    switch (status) {
    case Status::Written:
        return QStringLiteral("written");
    case Status::Unchanged:
        return QStringLiteral("unchanged");
    case Status::Found:
        return QStringLiteral("found");
    case Status::Skipped:
        return QStringLiteral("skipped");
    case Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QByteArray report(const QList<Outcome> &outcomes)
{
    QJsonArray entries;
    for (const Outcome &outcome : outcomes) {
        QJsonObject covered;
        for (auto it = outcome.covered.begin(); it != outcome.covered.end(); ++it)
            covered.insert(it.key(), it.value());
        // The output is null unless a copy was written, so a planned path is not mistaken for a
        // file. Width and height are null when the picture was skipped or could not be read.
        QJsonObject entry{
            {"input", outcome.input.path},
            {"output",
             outcome.status == Status::Written ? QJsonValue(outcome.input.output) : QJsonValue()},
            {"status", statusName(outcome.status)},
            {"covered", covered},
            {"width", outcome.size.isValid() ? QJsonValue(outcome.size.width()) : QJsonValue()},
            {"height", outcome.size.isValid() ? QJsonValue(outcome.size.height()) : QJsonValue()},
        };
        if (outcome.status != Status::Written)
            entry.insert("reason", outcome.reason);
        entries.append(entry);
    }
    return QJsonDocument(entries).toJson();
}

} // namespace batch
