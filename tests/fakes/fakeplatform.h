#pragma once

#include "platform/platform.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// Records what the program asked of the platform and answers from a script.
class FakePlatform final : public Platform {
public:
    struct DialogCall {
        FileDialogSettings settings;
        QString proposedName;
    };
    struct Timer {
        int ms;
        std::function<void()> then;
    };

    // Answers for the next file dialogs, in order; nothing left means cancel.
    QList<std::optional<QString>> dialogAnswers;
    bool launchSucceeds = true;

    QList<DialogCall> dialogs;
    QStringList errors;
    QList<QUrl> openedUrls;
    QStringList launched;
    QList<Timer> timers;
    int quits = 0;

    std::optional<QString> showFileDialog(QWidget *, const FileDialogSettings &settings,
                                          const QString &proposedName) override
    {
        dialogs.append({settings, proposedName});
        return dialogAnswers.isEmpty() ? std::nullopt : dialogAnswers.takeFirst();
    }
    void showError(QWidget *, const QString &text) override { errors.append(text); }
    void openUrl(const QUrl &url) override { openedUrls.append(url); }
    bool startDetached(const QString &program) override
    {
        launched.append(program);
        return launchSucceeds;
    }
    void after(int ms, QObject *, std::function<void()> then) override
    {
        timers.append({ms, std::move(then)});
    }
    void quit() override { ++quits; }
};
