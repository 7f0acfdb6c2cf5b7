#include "x11clipboard.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>
#include <vector>

namespace {

// What a paste takes, in the order taken: a file, as file managers copy it,
// then encoded image data, then text (for a count field).
const char *const wanted[] = {"text/uri-list", "image/png",   "image/jpeg",
                              "image/bmp",     "image/webp",  "image/tiff",
                              "image/gif",     "UTF8_STRING", "text/plain;charset=utf-8",
                              "text/plain",    "STRING"};

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A connection of this thread's own to the X server, with a window to receive
// the clipboard's data on.
class Connection {
public:
    Connection(const QByteArray &display, const std::atomic_bool &cancelled, int timeoutMs,
               qint64 largest)
        : m_cancelled(cancelled)
        , m_timeoutMs(timeoutMs)
        , m_largest(largest)
    {
        m_timer.start();
        int screenNumber = 0;
        m_connection
            = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (; screens.rem && screenNumber > 0; --screenNumber)
            xcb_screen_next(&screens);
        m_window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1,
                          1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &events);
        m_property = atom("BRIMLOW_PASTE");
    }
    ~Connection() { xcb_disconnect(m_connection); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool connected() const { return m_window != 0; }
    bool timedOut() const { return m_timer.elapsed() >= m_timeoutMs; }
    // Whether the owner sent more than a paste may take.
    bool tooLarge() const { return m_tooLarge; }

    xcb_atom_t atom(const char *name) { return atoms({name}).front(); }

    // Several names' atoms, asked for at once: one round trip.
    std::vector<xcb_atom_t> atoms(const std::vector<const char *> &names)
    {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const char *name : names)
            cookies.push_back(xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name));
        std::vector<xcb_atom_t> atoms;
        for (const xcb_intern_atom_cookie_t cookie : cookies) {
            const Reply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
            atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
        }
        return atoms;
    }

    // The clipboard's data in that format, as its owner sends it, at once
    // or in pieces (INCR); nothing when it has none, or does not answer in
    // time.
    std::optional<QByteArray> convert(xcb_atom_t clipboard, xcb_atom_t target)
    {
        xcb_convert_selection(m_connection, m_window, clipboard, target, m_property,
                              XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        const auto notified = waitFor([&](xcb_generic_event_t *event) {
            return (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
        });
        if (!notified)
            return std::nullopt;
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(notified.get());
        if (notify->property == XCB_ATOM_NONE)
            return std::nullopt;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::optional<QByteArray> whole = property(&type);
        if (!whole || type != atom("INCR"))
            return whole;
        // In pieces: each is put in the property, and taken by deleting it;
        // an empty piece ends the data. The owner says at first how much at
        // least it will send.
        if (whole->size() >= 4
            && *reinterpret_cast<const quint32 *>(whole->constData()) > m_largest) {
            m_tooLarge = true;
            return std::nullopt;
        }
        QByteArray data;
        for (;;) {
            const auto changed = waitFor([&](xcb_generic_event_t *event) {
                const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
                return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                    && property->atom == m_property && property->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!changed)
                return std::nullopt;
            const std::optional<QByteArray> piece = property(&type);
            if (!piece)
                return std::nullopt;
            if (piece->isEmpty())
                return data;
            const qint64 size = data.size() + piece->size();
            if (size > m_largest) {
                m_tooLarge = true;
                return std::nullopt;
            }
            // Grown as Qt grows it, but never past what a paste may take.
            if (data.capacity() < size)
                data.reserve(
                    qsizetype(std::min(m_largest, std::max(size, 2 * qint64(data.capacity())))));
            data += *piece;
        }
    }

private:
    // The property's whole value, deleted once read (which asks an INCR
    // owner for its next piece).
    std::optional<QByteArray> property(xcb_atom_t *type)
    {
        QByteArray value;
        uint32_t offset = 0;
        for (;;) {
            const Reply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(m_connection,
                                       xcb_get_property(m_connection, 0, m_window, m_property,
                                                        XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 20),
                                       nullptr),
                &std::free);
            if (!reply)
                return std::nullopt;
            *type = reply->type;
            const int length = xcb_get_property_value_length(reply.get());
            if (value.size() + length > m_largest) {
                m_tooLarge = true;
                return std::nullopt;
            }
            value.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
            offset += uint32_t(length) / 4;
            if (reply->bytes_after == 0)
                break;
        }
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_flush(m_connection);
        return value;
    }

    // The next event that `wanted` takes, unless the time is out, the
    // connection broken or the paste cancelled first.
    template <typename Wanted>
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> waitFor(Wanted wanted)
    {
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if (wanted(event))
                    return owned;
            }
            if (m_cancelled || timedOut() || xcb_connection_has_error(m_connection))
                return {nullptr, &std::free};
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&descriptor, 1, 50);
        }
    }

    const std::atomic_bool &m_cancelled;
    int m_timeoutMs;
    qint64 m_largest;
    bool m_tooLarge = false;
    QElapsedTimer m_timer;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_property = XCB_ATOM_NONE;
};

} // namespace

ClipboardContent fetchX11Clipboard(const QByteArray &display, const std::atomic_bool &cancelled,
                                   int timeoutMs, qint64 largest)
{
    Connection x(display, cancelled, timeoutMs, largest);
    if (!x.connected())
        return {{}, {}, QStringLiteral("无法读取剪贴板")};
    const auto failed = [&] {
        if (x.tooLarge())
            return QStringLiteral("剪贴板中的内容太大（超过 %1 MB），无法粘贴").arg(largest >> 20);
        return x.timedOut() ? QStringLiteral("剪贴板中的程序没有在 %1 秒内送来内容，粘贴已放弃")
                                  .arg(timeoutMs / 1000)
                            : QString();
    };
    const xcb_atom_t clipboard = x.atom("CLIPBOARD");
    const std::optional<QByteArray> targets = x.convert(clipboard, x.atom("TARGETS"));
    if (!targets)
        return {{}, {}, failed()};
    // Only the names wanted are looked up: an owner may offer a million.
    const std::vector<xcb_atom_t> atoms
        = x.atoms(std::vector(std::begin(wanted), std::end(wanted)));
    const auto *offered = reinterpret_cast<const xcb_atom_t *>(targets->constData());
    const auto *offeredEnd = offered + targets->size() / qsizetype(sizeof(xcb_atom_t));
    std::size_t chosen = std::size(wanted);
    for (const xcb_atom_t *target = offered; target != offeredEnd; ++target)
        for (std::size_t i = 0; i < chosen; ++i)
            if (atoms[i] != XCB_ATOM_NONE && *target == atoms[i])
                chosen = i;
    if (chosen == std::size(wanted))
        return {};
    const std::optional<QByteArray> data = x.convert(clipboard, atoms[chosen]);
    if (!data)
        return {{}, {}, failed()};
    return {QString::fromLatin1(wanted[chosen]), *data, {}};
}
