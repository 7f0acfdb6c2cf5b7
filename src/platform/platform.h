#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

class QObject;
class QWidget;

// What a paste takes from the clipboard: its data in the one format taken,
// or the reason it has none (empty with no format: nothing to paste).
struct ClipboardContent {
    QString format;
    QByteArray data;
    QString error;
};
// Takes at most `largest` bytes: more is an error.
using ClipboardFetch
    = std::function<ClipboardContent(const std::atomic_bool &cancelled, qint64 largest)>;

// How a common file dialog of the window is set up.
struct FileDialogSettings {
    enum class Mode { Open, Save };
    QString objectName;
    Mode mode = Mode::Open;
    QStringList nameFilters; // empty: no filter; the first is chosen
    QString title; // empty: the platform's own
};

// The side effects of the program that tests must not really perform.
// Everything else (widgets, drawing, files) is used straight from Qt.
class Platform {
public:
    virtual ~Platform() = default;

    // Shows a modal file dialog in the folder last chosen in either dialog
    // (at first the user's Pictures folder, else home), with the filter last
    // chosen in it, in this run or an earlier one (at first the first); the
    // chosen full path, or nothing when cancelled.
    virtual std::optional<QString>
    showFileDialog(QWidget *parent, const FileDialogSettings &settings, const QString &proposedName)
        = 0;
    // Tells the user something went wrong; the text is shown as plain text.
    virtual void showError(QWidget *parent, const QString &text) = 0;
    // Tells the user what was done; plain text too.
    virtual void inform(QWidget *parent, const QString &text) = 0;
    // Asks a yes-or-no question whose safe answer, and default, is No.
    virtual bool confirm(QWidget *parent, const QString &text) = 0;
    virtual void openUrl(const QUrl &url) = 0;
    // Starts the program at that path with no arguments and without waiting
    // for it, with `variable` (name, value) added to its environment; it
    // inherits the descriptors that are not close-on-exec. Returns its
    // process id, or nothing when it could not be started.
    virtual std::optional<qint64> startDetached(const QString &program,
                                                const std::pair<QString, QString> &variable)
        = 0;
    // Whether that process is still running (a zombie is not).
    virtual bool isRunning(qint64 pid) = 0;
    // Calls `then` once, `ms` milliseconds from now, unless `context` is gone.
    virtual void after(int ms, QObject *context, std::function<void()> then) = 0;
    // Ends the event loop, and so the process, with exit code 0.
    virtual void quit() = 0;
    // How a paste fetches the clipboard beside the window, giving up after
    // 5 s; none where the display offers no way but Qt's own clipboard, on
    // the window's thread.
    virtual ClipboardFetch clipboardFetch() = 0;
};

// The real services, over Qt.
class QtPlatform final : public Platform {
public:
    std::optional<QString> showFileDialog(QWidget *parent, const FileDialogSettings &settings,
                                          const QString &proposedName) override;
    void showError(QWidget *parent, const QString &text) override;
    void inform(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
    void openUrl(const QUrl &url) override;
    std::optional<qint64> startDetached(const QString &program,
                                        const std::pair<QString, QString> &variable) override;
    bool isRunning(qint64 pid) override;
    void after(int ms, QObject *context, std::function<void()> then) override;
    void quit() override;
    ClipboardFetch clipboardFetch() override;

private:
    QString m_folder; // last chosen in a file dialog
};
