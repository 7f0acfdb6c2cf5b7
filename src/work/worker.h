#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <new>

// What becomes of a piece of work when the user wants out.
struct WorkOptions {
    bool escapeCancels = false; // Escape stops it
    bool finishesBeforeExit = false; // closing the window waits for it
    // It reads a picture the window still shows, and lets go of it as soon as
    // it stops: cancelling waits a moment for that, so that the next press
    // need not copy what the work still shares.
    bool sharesThePicture = false;
    // What the window says, with how far it is, once the work takes long;
    // nothing: it waits unseen.
    QString progress = {};
};

// What a piece of work is told while it runs, and tells: whether to stop,
// and how far it has come.
struct WorkState {
    std::atomic_bool cancelled = false;
    std::atomic_int permille = -1; // of the whole, 0 to 1000; -1 while it cannot say
    // It runs beside as many others as there are cores, on the one thread
    // it is given: set before it starts.
    bool oneThread = false;
};

// Runs the program's slow work (decoding, encoding, 自动打码) on worker
// threads, one piece at a time: the window's thread starts it, may cancel
// it, and gets its result back as an event of its own, so that it never
// waits for the work and a result it no longer wants is simply dropped.
class Worker : public QObject {
    Q_OBJECT

public:
    using Options = WorkOptions;

    using QObject::QObject;
    ~Worker() override;

    // Runs `task` on a worker thread, after telling the work under way to
    // stop and dropping it. Once `task` returns, `deliver` gets the result
    // on this object's thread, unless the work was cancelled or replaced
    // since. A task that throws delivers a result whose `error` says so: no
    // failure goes unreported.
    template <typename Result>
    void start(std::function<Result(WorkState &work)> task,
               std::function<void(const Result &)> deliver, Options options = {});

    // Tells the work under way to stop and drops its result: the window is
    // free again at once, or within moments for work that shares the picture.
    void cancel();
    // Escape was pressed: cancels the work if Escape stops it.
    void escape();
    bool isBusy() const { return m_running != nullptr; }
    // What the work under way is, and how far it has come (0 to 1000, or -1).
    Options options() const;
    int permille() const;
    // The program is ending: waits for the work that must finish, and says
    // whether a task is still running on a thread, which nothing may wait for.
    bool endAndSayWhetherThreadsRun();

    static QString outOfMemory();

signals:
    void busyChanged(bool busy);

private:
    using Done = std::function<void()>; // what the task leaves for this thread
    void run(std::function<Done(WorkState &work)> task, Options options);

    struct Running;
    std::shared_ptr<Running> m_running;
    QFuture<Done> m_stopping; // a save cancelled, still ending
    std::shared_ptr<std::atomic_int> m_threadsRunning = std::make_shared<std::atomic_int>(0);
};

template <typename Result>
void Worker::start(std::function<Result(WorkState &work)> task,
                   std::function<void(const Result &)> deliver, Options options)
{
    run(
        [task = std::move(task), deliver = std::move(deliver)](WorkState &work) {
            Result result;
            try {
                result = task(work);
            } catch (const std::bad_alloc &) {
                result = {};
                result.error = outOfMemory();
            } catch (...) {
                result = {};
                result.error = QStringLiteral("程序内部出错");
            }
            return Done([deliver, result = std::move(result)] { deliver(result); });
        },
        options);
}
