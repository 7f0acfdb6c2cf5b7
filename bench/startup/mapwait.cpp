// Starts a program and reports how long it took until its first large window
// was mapped, its resident memory two seconds later, and how long it took
// until the window showed its picture: the pixel at (X, Y) of the window near
// the colour RRGGBB. Ends it by pid.
// Usage: mapwait PROGRAM X Y RRGGBB  (prints: map-ms kibibytes painted-ms)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: mapwait PROGRAM X Y RRGGBB\n");
        return 2;
    }
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const unsigned long wanted = std::strtoul(argv[4], nullptr, 16);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "mapwait: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(argv[1], argv[1], static_cast<char *>(nullptr));
        _exit(127);
    }
    Window window = 0;
    while (!window) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify)
            continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, event.xmap.window, &attributes)
            && attributes.width >= 100)
            window = event.xmap.window;
    }
    const auto mapped = std::chrono::steady_clock::now();
    const auto near = [wanted](unsigned long pixel) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((pixel >> shift) & 0xFF) - int((wanted >> shift) & 0xFF)) > 24)
                return false;
        return true;
    };
    auto painted = mapped;
    for (int i = 0; i < 5000; ++i) {
        XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        const bool shown = image && near(XGetPixel(image, 0, 0));
        if (image)
            XDestroyImage(image);
        painted = std::chrono::steady_clock::now();
        if (shown)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rss = residentKiB(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    const auto ms = [started](auto t) {
        return std::chrono::duration<double, std::milli>(t - started).count();
    };
    std::printf("%.1f %ld %.1f\n", ms(mapped), rss, ms(painted));
    XCloseDisplay(display);
    return 0;
}
