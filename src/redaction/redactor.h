#pragma once

#include "plan.h"

#include <QImage>
#include <QString>

#include <sys/types.h>

#include <atomic>
#include <functional>

class Worker;

// Runs 自动打码 beside the window, in a helper process of its own, as heavy
// and fragile engines (text recognition, codes) are best run: the canvas in
// grey goes to it in shared memory that it maps read-only, and its plan comes
// back on a pipe. Cancelling kills it; a helper that crashes, runs out of
// memory, is killed or sends garbage changes nothing, and the memory it used
// is gone with it.
class Redactor {
public:
    struct Settings {
        QString helper; // the helper program
        // What the helper may allocate; 0: three quarters of the memory
        // available when a run starts, so that a run cannot push the
        // machine into swap.
        qint64 memoryLimit = 0;
        // The engines of each language a helper that serves many pictures
        // reads with; 0: as many as the cores leave room for.
        int engines = 0;
    };
    struct Result {
        redaction::Plan plan;
        QString error; // why there is no plan
    };

    Redactor(Worker &worker, Settings settings);
    // Kills the helpers still running: none outlives the program.
    ~Redactor();
    static void endHelpers();

    void start(const QImage &canvas, std::function<void(const Result &)> deliver);
    const Settings &settings() const { return m_settings; }
    // The same look at a picture on the caller's thread, for a program
    // without a window: returns once the helper has answered or failed, or
    // soon after `cancelled` turns true. The picture is let go of as soon as
    // the helper has its copy.
    static Result look(const Settings &settings, QImage picture, const std::atomic_bool &cancelled);
    // The memory the machine has to spare now, from /proc/meminfo.
    static qint64 availableMemory();

    // The same look at one picture after another, for a program that covers
    // many: a helper of its own, its engines loaded once, serves them on the
    // caller's thread. A helper that fails, or is killed on a cancel, fails
    // its picture only: the next one gets a new helper.
    class Session {
    public:
        explicit Session(Settings settings);
        ~Session(); // the helper ends with it
        Session(const Session &) = delete;
        Session &operator=(const Session &) = delete;
        Result look(QImage picture, const std::atomic_bool &cancelled);

    private:
        void end();
        Settings m_settings;
        qint64 m_limit = 0; // the running helper's
        int m_socket = -1;
        pid_t m_helper = -1;
    };

private:
    Worker &m_worker;
    Settings m_settings;
};
