#include "platform.h"

#include "x11clipboard.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Qt's file dialog formats sizes and dates by the system's locale; the
// program shows them in Chinese, as everything else (QLocale's default).
class ChineseFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        if (index.column() == 1 && !files->isDir(file))
            return QLocale().formattedDataSize(files->size(file));
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

std::optional<QString> QtPlatform::showFileDialog(QWidget *parent,
                                                  const FileDialogSettings &settings,
                                                  const QString &proposedName)
{
    QFileDialog dialog(parent, settings.title);
    dialog.setObjectName(settings.objectName);
    const bool saving = settings.mode == FileDialogSettings::Mode::Save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A dialog with filters opens with the one chosen last, in this run or
    // an earlier one, and with the first until one has been chosen.
    QSettings remembered(QStringLiteral("Quenlor"), QCoreApplication::applicationName());
    const QString filterKey = settings.objectName + QStringLiteral("/filter");
    if (!settings.nameFilters.isEmpty()) {
        dialog.setNameFilters(settings.nameFilters);
        const QString last = remembered.value(filterKey).toString();
        dialog.selectNameFilter(
            settings.nameFilters.contains(last) ? last : settings.nameFilters.constFirst());
    }
    if (m_folder.isEmpty()) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        m_folder = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    }
    dialog.setDirectory(m_folder);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    dialog.setProxyModel(new ChineseFileDetails(&dialog));
    // Wide enough for every column to show whole, in Chinese.
    dialog.resize(820, 520);
    if (auto *details = dialog.findChild<QTreeView *>())
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!settings.nameFilters.isEmpty())
        remembered.setValue(filterKey, dialog.selectedNameFilter());
    if (!accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    m_folder = QFileInfo(chosen).absolutePath();
    return chosen;
}

void QtPlatform::showError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    // File names come from the user and must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtPlatform::inform(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtPlatform::confirm(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtPlatform::openUrl(const QUrl &url)
{
    // The home page opens as the window is first shown. Qt would start
    // xdg-open with fork(), which copies this process's page tables and makes
    // each page it writes next fault once more, delaying the first paint;
    // posix_spawn shares the memory until xdg-open is running.
    QByteArray address = url.toEncoded();
    char program[] = "xdg-open";
    char *arguments[] = {program, address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // The browser gets the standard streams and none of this program's files.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int failure = ::posix_spawnp(&pid, program, &actions, nullptr, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        QDesktopServices::openUrl(url); // no xdg-open: Qt looks for a browser itself
        return;
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach(); // leaves no zombie
}

std::optional<qint64> QtPlatform::startDetached(const QString &program,
                                                const std::pair<QString, QString> &variable)
{
    // The path is the program itself: no shell, no splitting, no arguments.
    QProcess process;
    process.setProgram(program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variable.first, variable.second);
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return std::nullopt;
    return pid;
}

bool QtPlatform::isRunning(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    // Where nothing reaps it, an ended process stays as a zombie ("Z").
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName < 0 || line.mid(afterName + 2, 1) != "Z";
}

void QtPlatform::after(int ms, QObject *context, std::function<void()> then)
{
    QTimer::singleShot(ms, context, std::move(then));
}

void QtPlatform::quit()
{
    QCoreApplication::quit();
}

ClipboardFetch QtPlatform::clipboardFetch()
{
    // Qt's clipboard asks the owner on the window's thread, and waits up to
    // twice its own timeout; on X the program asks over a connection of its
    // own, beside the window.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return [display = qgetenv("DISPLAY")](const std::atomic_bool &cancelled, qint64 largest) {
        return fetchX11Clipboard(display, cancelled, 5000, largest);
    };
}
