#pragma once

#include "app/commands.h"
#include "app/program.h"
#include "app/startup.h"
#include "fakes/fakeplatform.h"
#include "view/board.h"
#include "work/worker.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace testsupport {

// The whole program with the fake platform, as the widget tests drive it.
struct ProgramFixture {
    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<Program> program;

    // Starts the program anew; a `file` loads in place of the sample.
    void start(const QString &file = {}, PictureLoader::Reader read = picturefile::read,
               Redactor::Settings redaction = Program::defaultSettings().redaction)
    {
        program.reset();
        if (!platform)
            platform = std::make_unique<FakePlatform>();
        program
            = std::make_unique<Program>(Program::Settings{std::move(read), std::move(redaction)});
        ::start(*program, *platform, file.isEmpty() ? QStringList() : QStringList{file});
    }
    void stop()
    {
        program.reset();
        platform.reset();
    }

    // The window shown and active, so that its keys reach their shortcuts;
    // false when the display does not make it so.
    bool activate() const
    {
        program->window.show();
        if (!QTest::qWaitForWindowExposed(&program->window))
            return false;
        program->window.activateWindow();
        return QTest::qWaitForWindowActive(&program->window);
    }

    const layout::Units &units() const { return program->window.units(); }
    QAction *command(const QString &name) const { return ::command(*program, name); }
    MainWindow &window() const { return program->window; }
    Board *board() const { return units().board; }
    const QImage &canvas() const { return program->design.canvas(); }

    // Where presses land: the board's viewport.
    QWidget *surface() const { return board()->viewport(); }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) const
    {
        QTest::mouseClick(surface(), button, {}, at);
    }
    // A left drag over the canvas from the rectangle's top-left corner to
    // its bottom-right one, with those keys held.
    void drag(QRect onCanvas, Qt::KeyboardModifiers keys = {}) const
    {
        const QPoint view = board()->view().topLeft();
        const QPoint from = onCanvas.topLeft() - view, to = onCanvas.bottomRight() - view;
        QTest::mousePress(surface(), Qt::LeftButton, keys, from);
        QTest::mouseMove(surface(), (from + to) / 2);
        QTest::mouseMove(surface(), to);
        QTest::mouseRelease(surface(), Qt::LeftButton, keys, to);
    }
    void key(QWidget *to, QKeySequence keys) const
    {
        QTest::keySequence(to, keys);
        QApplication::processEvents();
    }
    void undo() const { key(board(), QKeySequence(Qt::CTRL | Qt::Key_Z)); }
    // Waits until the work beside the window has ended and its result has
    // been delivered; false when it takes longer.
    bool waitForWork(int ms = 10000) const
    {
        return QTest::qWaitFor([this] { return !program->worker.isBusy(); }, ms);
    }
    // Chooses the file in the open dialog; true once it has loaded.
    bool open(const QString &file) const
    {
        platform->dialogAnswers = {file};
        command("changePicture")->trigger();
        return waitForWork();
    }
    void save(const QString &file) const
    {
        platform->dialogAnswers = {file};
        QTest::mouseClick(units().saveButton, Qt::LeftButton);
    }
};

} // namespace testsupport
