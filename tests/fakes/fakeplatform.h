#pragma once

#include "platform/platform.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <unistd.h>

// Records what the program asked of the platform and answers from a script.
class FakePlatform final : public Platform {
public:
    struct DialogCall {
        FileDialogSettings settings;
        QString proposedName;
    };
    struct Timer {
        int ms;
        QPointer<QObject> context;
        std::function<void()> then;
        // As a real timer: nothing once its context is gone.
        void fire() const
        {
            if (context)
                then();
        }
    };

    // Answers for the next file dialogs, in order; nothing left means cancel.
    QList<std::optional<QString>> dialogAnswers;
    bool confirmAnswer = false;
    bool launchSucceeds = true;
    bool launchedIsRunning = true;

    QList<DialogCall> dialogs;
    QStringList errors;
    QStringList informations;
    QStringList questions;
    QList<QUrl> openedUrls;
    bool handoverSeenByAnOpening = false; // what the browser would inherit
    QStringList launched;
    QList<std::pair<QString, QString>> launchVariables;
    QList<Timer> timers;
    int quits = 0;
    // A started program's copy of the descriptor its variable names, as it
    // would inherit it; -1 when none.
    int inheritedDescriptor = -1;

    ~FakePlatform() override
    {
        if (inheritedDescriptor >= 0)
            ::close(inheritedDescriptor);
    }

    std::optional<QString> showFileDialog(QWidget *, const FileDialogSettings &settings,
                                          const QString &proposedName) override
    {
        dialogs.append({settings, proposedName});
        return dialogAnswers.isEmpty() ? std::nullopt : dialogAnswers.takeFirst();
    }
    void showError(QWidget *, const QString &text) override { errors.append(text); }
    void inform(QWidget *, const QString &text) override { informations.append(text); }
    bool confirm(QWidget *, const QString &text) override
    {
        questions.append(text);
        return confirmAnswer;
    }
    void openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        handoverSeenByAnOpening |= qEnvironmentVariableIsSet("BRIMLOW_HANDOVER");
    }
    std::optional<qint64> startDetached(const QString &program,
                                        const std::pair<QString, QString> &variable) override
    {
        launched.append(program);
        launchVariables.append(variable);
        if (!launchSucceeds)
            return std::nullopt;
        bool isNumber = false;
        const int descriptor = variable.second.section(':', 0, 0).toInt(&isNumber);
        if (isNumber)
            inheritedDescriptor = ::dup(descriptor);
        return 4242;
    }
    bool isRunning(qint64) override { return launchedIsRunning; }
    void after(int ms, QObject *context, std::function<void()> then) override
    {
        timers.append({ms, context, std::move(then)});
    }
    void quit() override { ++quits; }
    // None: pastes read Qt's clipboard, as on a display with no other way.
    ClipboardFetch fetch;
    ClipboardFetch clipboardFetch() override { return fetch; }
};
