// A program that owns the clipboard and answers every request for it only
// after a while: a clipboard owner that is slow, or hung.
// Usage: slow_clipboard_owner SECONDS. Prints "owning" once it owns it.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const unsigned delay = unsigned(std::atoi(argv[1]));
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char *name = "CLIPBOARD";
    xcb_intern_atom_reply_t *clipboard = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_set_selection_owner(x, window, clipboard->atom, XCB_CURRENT_TIME);
    xcb_flush(x);
    std::puts("owning");
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(x)) {
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            ::sleep(delay);
            // Then it has nothing after all.
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = XCB_ATOM_NONE;
            notify.time = request->time;
            xcb_send_event(x, 0, request->requestor, 0, reinterpret_cast<const char *>(&notify));
            xcb_flush(x);
        }
        std::free(event);
    }
    return 0;
}
