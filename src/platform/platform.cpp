#include "platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

std::optional<QString> QtPlatform::showFileDialog(QWidget *parent,
                                                  const FileDialogSettings &settings,
                                                  const QString &proposedName)
{
    QFileDialog dialog(parent, settings.title);
    dialog.setObjectName(settings.objectName);
    const bool saving = settings.mode == FileDialogSettings::Mode::Save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!settings.nameFilters.isEmpty())
        dialog.setNameFilters(settings.nameFilters);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void QtPlatform::showError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    // File names come from the user and must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtPlatform::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

bool QtPlatform::startDetached(const QString &program)
{
    // The path is the program itself: no shell, no splitting, no arguments.
    return QProcess::startDetached(program, {});
}

void QtPlatform::after(int ms, QObject *context, std::function<void()> then)
{
    QTimer::singleShot(ms, context, std::move(then));
}

void QtPlatform::quit()
{
    QCoreApplication::quit();
}
