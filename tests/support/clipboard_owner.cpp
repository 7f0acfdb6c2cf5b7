// A program that owns the clipboard and misbehaves as hostile or broken
// owners do. Prints "owning" once it owns it.
// Usage:
//   clipboard_owner slow SECONDS     answers every request after SECONDS, with nothing
//   clipboard_owner targets COUNT    offers COUNT targets (UTF8_STRING the last), then
//                                    never sends any
//   clipboard_owner incr BYTES TYPE  offers TYPE and sends BYTES of it in pieces (INCR)
//   clipboard_owner liar BYTES TYPE  the same, saying at first that it sends one byte
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

xcb_connection_t *x;

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    notify.time = request.time;
    xcb_send_event(x, 0, request.requestor, 0, reinterpret_cast<const char *>(&notify));
    xcb_flush(x);
}

// Sends `bytes` of `type` into the requestor's property, a piece each time
// it deletes the last.
void sendInPieces(const xcb_selection_request_event_t &request, xcb_atom_t type, uint64_t bytes,
                  bool lying)
{
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x, request.requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = lying ? 1 : uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, request.requestor, request.property, atom("INCR"),
                        32, 1, &size);
    notify(request, request.property);
    const std::vector<char> piece(256 * 1024, 'x');
    uint64_t sent = 0;
    while (xcb_generic_event_t *event = xcb_wait_for_event(x)) {
        const auto *changed = reinterpret_cast<xcb_property_notify_event_t *>(event);
        const bool taken = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && changed->window == request.requestor && changed->atom == request.property
            && changed->state == XCB_PROPERTY_DELETE;
        std::free(event);
        if (!taken)
            continue;
        const uint32_t length = uint32_t(std::min<uint64_t>(piece.size(), bytes - sent));
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type, 8,
                            length, piece.data());
        xcb_flush(x);
        sent += length;
        if (length == 0)
            return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const uint64_t number = std::strtoull(argv[2], nullptr, 10);
    x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t targets = atom("TARGETS");
    const bool inPieces = mode == "incr" || mode == "liar";
    const xcb_atom_t type = inPieces && argc > 3 ? atom(argv[3]) : atom("UTF8_STRING");
    xcb_set_selection_owner(x, window, atom("CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_flush(x);
    std::puts("owning");
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(x)) {
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
            if (mode == "slow") {
                ::sleep(unsigned(number));
                notify(request, XCB_ATOM_NONE); // then it has nothing after all
            } else if (request.target == targets) {
                // A million predefined atoms that no one wants, then the one.
                std::vector<xcb_atom_t> offered(mode == "targets" ? number : 1, XCB_ATOM_PRIMARY);
                offered.back() = type;
                xcb_change_property(x, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    XCB_ATOM_ATOM, 32, uint32_t(offered.size()), offered.data());
                notify(request, request.property);
            } else if (inPieces && request.target == type) {
                sendInPieces(request, type, number, mode == "liar");
            } // else: never answers
        }
        std::free(event);
    }
    return 0;
}
