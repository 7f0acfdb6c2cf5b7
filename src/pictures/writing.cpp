#include "writing.h"

#include "png.h"
#include "work/worker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <unistd.h>

namespace picturefile {
namespace {

// The formats that keep the design as it is: every pixel, in full colour, at
// any size. Qt also writes icons (cut to 256 x 256 or a few sizes) and
// black-and-white or grey formats, which would lose the design.
bool keepsTheDesign(const QByteArray &format)
{
    static const QList<QByteArray> keeping = {"jpeg", "png", "bmp", "webp", "tiff", "ppm", "xpm"};
    return keeping.contains(format);
}

// The format the name's extension says, where it is one written here;
// empty otherwise.
QByteArray writtenFormat(const QString &path)
{
    QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix == "jpg")
        suffix = "jpeg";
    else if (suffix == "tif")
        suffix = "tiff";
    return keepsTheDesign(suffix) && QImageWriter::supportedImageFormats().contains(suffix)
        ? suffix
        : QByteArray();
}

QByteArray formatFor(const QString &path, QString *error)
{
    if (QByteArray written = writtenFormat(path); !written.isEmpty())
        return written;
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    // Formats the program opens through a library of its own, and others
    // people name, that Qt does not write.
    static const QList<QByteArray> unwritten = {"heic", "heif", "avif", "jxl", "psd", "gif"};
    const bool pictureFormat = unwritten.contains(suffix)
        || QImageWriter::supportedImageFormats().contains(suffix)
        || QImageReader::supportedImageFormats().contains(suffix);
    if (!suffix.isEmpty() && pictureFormat) {
        // A JPEG under that name would mislead whoever opens it.
        *error = QStringLiteral("无法写出 .%1 格式的图片；可以保存为：JPEG、PNG、BMP、WebP、TIFF")
                     .arg(QString::fromLatin1(suffix));
        return {};
    }
    return "jpeg";
}

bool lacksRoom(const QString &path, qint64 bytes)
{
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    return disk.isValid() && disk.bytesAvailable() < bytes;
}

QString diskFull()
{
    return QStringLiteral("磁盘空间不足");
}

// A nearly full disk takes part of the bytes and then fails with no reason
// ("Unknown error"); say what happened.
QString writeFailure(const QSaveFile &file, qint64 size)
{
    return lacksRoom(file.fileName(), size + 64 * 1024) ? diskFull() : file.errorString();
}

// Why nothing can be written into the file's folder, in the user's words;
// empty when something can.
QString folderFailure(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) == 0)
        return {};
    switch (errno) {
    case EROFS:
        return QStringLiteral("该位置是只读的，无法写入");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入该文件夹的权限");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    default:
        return QStringLiteral("无法写入该文件夹");
    }
}

// The fewest bytes the file can take: what is left uncompressed, or what
// deflate's largest ratio leaves (about 1 : 1000). A disk with less free
// space is full for it, before anything is encoded.
qint64 fewestBytes(const QImage &image, const QByteArray &format)
{
    const qint64 pixels = qint64(image.width()) * image.height();
    return format == "bmp" || format == "ppm" ? pixels * 3 : pixels / 1032 + 1024;
}

// A device that fails its next write once the work is cancelled, so that an
// encoder stops within a few kilobytes.
class CancellableBuffer : public QBuffer {
public:
    CancellableBuffer(QByteArray *bytes, const WorkState *work)
        : QBuffer(bytes)
        , m_work(work)
    { }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        return m_work && m_work->cancelled ? -1 : QBuffer::writeData(data, size);
    }

private:
    const WorkState *m_work;
};

QString cancelled()
{
    return QStringLiteral("已取消");
}

} // namespace

QByteArray encode(const QImage &image, const QByteArray &format, QString *error, WorkState *work)
{
    if (format == "png") {
        QByteArray bytes = encodePng(image, 6, work);
        if (bytes.isEmpty())
            *error = work && work->cancelled ? cancelled() : Worker::outOfMemory();
        return bytes;
    }
    QByteArray bytes;
    CancellableBuffer buffer(&bytes, work);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg" || format == "webp")
        writer.setQuality(95); // high enough that the cells' edges stay clean
    if (!writer.write(image)) {
        *error = work && work->cancelled ? cancelled() : writer.errorString();
        return {};
    }
    return bytes;
}

QString write(const QImage &image, const QString &path, WorkState *work)
{
    QString error;
    const QByteArray format = formatFor(path, &error);
    if (format.isEmpty())
        return error;

    // Whatever keeps the file from being written is found before the
    // seconds a whole photo takes to encode. A device, a pipe or a folder (or
    // a link to one) is no file to replace, as it is none to open.
    if (const QFileInfo target(path); target.exists() && !target.isFile())
        return QStringLiteral("该名称指向的不是普通文件（设备、管道或文件夹），无法保存到那里");
    if (const QString folder = folderFailure(path); !folder.isEmpty())
        return folder;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("无法在该文件夹中创建文件");
    if (lacksRoom(path, fewestBytes(image, format))) {
        file.cancelWriting();
        return diskFull();
    }

    const QByteArray bytes = encode(image, format, &error, work);
    if (bytes.isEmpty()) {
        file.cancelWriting();
        return error;
    }
    // A short write onto a full disk can stay in the buffer until commit(),
    // which then reports success over an empty file: flush and check first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = writeFailure(file, bytes.size());
        file.cancelWriting();
        return reason;
    }
    if (work && work->cancelled) {
        file.cancelWriting();
        return cancelled();
    }
    if (!file.commit())
        return writeFailure(file, bytes.size());
    return {};
}

bool decodesTo(const QString &path, QSize size)
{
    // A PNG as encodePng writes it is checked for all that decoding would
    // find wrong with it, without unfiltering a row or converting a pixel:
    // in a third of the time (200 ms less for 12 MP).
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        if (const std::optional<bool> whole = isWholePng(file, size))
            return *whole;
    QImageReader reader(path);
    return reader.size() == size && reader.read().size() == size;
}

} // namespace picturefile

QString picturefile::markedName(const QString &path, const QString &mark)
{
    const QFileInfo file(path);
    const QString suffix = writtenFormat(path).isEmpty() ? QStringLiteral("png") : file.suffix();
    return file.dir().filePath(file.completeBaseName() + mark + QLatin1Char('.') + suffix);
}
