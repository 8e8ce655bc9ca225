// x-clipboard-text: prints the text the X clipboard (CLIPBOARD) holds, as its
// owner gives it in UTF-8, so that a test can read what a window copied.
//
// Exit status: 0 printed, 1 no owner or no text within 5 s, 2 display error.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Reads the clipboard through the X selection protocol: the text stays with the client that owns
// it, which is asked to convert it to UTF-8 and store it in a property of a window created here.
// The order is fixed: the window must exist before the request, and the property can be read only
// after the owner's SelectionNotify event. xcb returns replies and events in malloc'ed memory,
// hence the smart pointers that release it with free.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The 0 argument creates the atom if the server does not know the name yet. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                            &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Waits for the owner's answer to the conversion; false when none comes.
bool AwaitSelectionNotify(xcb_connection_t* connection, xcb_atom_t& property) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
            xcb_poll_for_event(connection), &std::free);
        if (!event) {
            // A null event means either that nothing has arrived yet or that the connection broke;
            // checking here avoids waiting out the five seconds on a dead connection.
            if (xcb_connection_has_error(connection)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The mask removes the top bit, which X sets on events sent by another client, as this one
        // is: 0x9F becomes 0x1F, which is 31, XCB_SELECTION_NOTIFY.
        if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
            // XCB_ATOM_NONE here means that the conversion was refused. It still returns true, so
            // the caller has to check the property as well.
            property = reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        // xcb_connect returns an object even when it fails, and that object must be released too.
        xcb_disconnect(connection);
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(connection);
    // An unmapped 1 by 1 input-only window is enough, since it serves only as the place for the
    // property.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    const xcb_atom_t clipboard = InternAtom(connection, "CLIPBOARD");
    const xcb_atom_t utf8 = InternAtom(connection, "UTF8_STRING");
    const xcb_atom_t target = InternAtom(connection, "X_CLIPBOARD_TEXT");
    xcb_convert_selection(connection, window, clipboard, utf8, target, XCB_CURRENT_TIME);
    // Requests are buffered and polling for events does not send them; without the flush the owner
    // would never be asked.
    xcb_flush(connection);

    xcb_atom_t property = XCB_ATOM_NONE;
    if (!AwaitSelectionNotify(connection, property) || property == XCB_ATOM_NONE) {
        std::fprintf(stderr, "%s: the clipboard holds no text\n", argv[0]);
        xcb_disconnect(connection);
        return 1;
    }
    // The length is counted in 4-byte units, so 1 << 20 allows up to 4 MiB.
    const auto cookie =
        xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr),
                                             &std::free);
    if (!reply) {
        xcb_disconnect(connection);
        return 1;
    }
    // Written by length, because the property's value has no terminating zero; no newline is
    // added.
    std::fwrite(xcb_get_property_value(reply.get()), 1,
                static_cast<size_t>(xcb_get_property_value_length(reply.get())), stdout);
    xcb_disconnect(connection);
    return 0;
}
