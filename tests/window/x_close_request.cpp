// x-close-request WINDOW: asks an X window to close the way a window manager
// does when its close box is clicked, with a WM_DELETE_WINDOW client message.
// Without a window manager nothing else delivers that request; destroying the
// window instead would leave its program running without it.
//
// Exit status: 0 sent, 1 the window does not take WM_DELETE_WINDOW or is gone,
// 2 usage or display error.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                            &std::free);
    if (!reply) return static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    return reply->atom;
}

// True when the window lists the protocol in its WM_PROTOCOLS property.
bool TakesProtocol(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t protocols,
                   xcb_atom_t protocol) {
    const auto cookie = xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr),
                                             &std::free);
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == protocol) return true;
    return false;
}

bool ParseWindowId(const char* text, xcb_window_t& window) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || value == 0 || value > UINT32_MAX) return false;
    window = static_cast<xcb_window_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    xcb_window_t window = 0;
    if (argc != 2 || !ParseWindowId(argv[1], window)) {
        std::fprintf(stderr, "usage: %s WINDOW_ID (decimal or 0x hex)\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        xcb_disconnect(connection);
        return 2;
    }
    const xcb_atom_t protocols = InternAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = InternAtom(connection, "WM_DELETE_WINDOW");
    if (!TakesProtocol(connection, window, protocols, deleteWindow)) {
        std::fprintf(stderr, "%s: window 0x%x is gone or does not take WM_DELETE_WINDOW\n", argv[0],
                     static_cast<unsigned>(window));
        xcb_disconnect(connection);
        return 1;
    }

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    const auto cookie = xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&event));
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection, cookie), &std::free);
    xcb_disconnect(connection);
    if (error) {
        std::fprintf(stderr, "%s: sending to window 0x%x failed (X error %d)\n", argv[0],
                     static_cast<unsigned>(window), error->error_code);
        return 1;
    }
    return 0;
}
