// x-selection [PRIMARY|CLIPBOARD]: prints the text an X selection holds now,
// as UTF-8, the way a program pasting it receives it from the selection's
// owner. PRIMARY by default.
//
// Exit status: 0 printed, 1 no owner or no text within 5 s, 2 usage or
// display error.

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Asks the owner of the chosen selection for its text in UTF-8 and prints what the owner stores in
// a property of a window created here, followed by a newline. main sends the request,
// AwaitConversion waits for the answer, and the property is read only if that answer is positive.
// The exit status starts at 1 and becomes 0 only after the text is written, so a refusal, a
// timeout and data of the wrong format all end in the same message and cleanup.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for the server's answer, so the atom can be used at once; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                            &std::free);
    if (!reply) return static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    return reply->atom;
}

// Waits for the owner's answer to the conversion request; false when none
// comes in time or the owner refused.
bool AwaitConversion(xcb_connection_t* connection) {
    constexpr auto Limit = std::chrono::seconds(5);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Takes all queued events before sleeping. xcb may already have read them from the socket,
        // and poll would not report those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool notified = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            // The property is examined before the event is freed; XCB_ATOM_NONE is how an owner
            // refuses or how a selection without an owner is reported.
            const bool converted =
                notified &&
                reinterpret_cast<xcb_selection_notify_event_t*>(event)->property != XCB_ATOM_NONE;
            std::free(event);
            // A refusal ends the wait at once instead of running into the time limit.
            if (notified) return converted;
        }
        if (xcb_connection_has_error(connection)) return false;
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= Limit) return false;
        // Sleeps until data arrives, but for 100 ms at most, so that the limit is checked again
        // even when nothing comes: after a check at 4.95 s the next follows by about 5.05 s.
        pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&watched, 1, 100);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // With too many arguments this also falls back to PRIMARY, but the argc test below then ends
    // in the usage message.
    const char* selectionName = argc == 2 ? argv[1] : "PRIMARY";
    if (argc > 2 || (std::strcmp(selectionName, "PRIMARY") != 0 &&
                     std::strcmp(selectionName, "CLIPBOARD") != 0)) {
        std::fprintf(stderr, "usage: %s [PRIMARY|CLIPBOARD]\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot connect to the display\n", argv[0]);
        xcb_disconnect(connection);
        return 2;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // Advances to the screen the display name selects; the rem test keeps the iterator from
    // passing the last screen.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);

    // The owner puts the text into a property of a window of ours.
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = InternAtom(connection, selectionName);
    const xcb_atom_t utf8 = InternAtom(connection, "UTF8_STRING");
    const xcb_atom_t property = InternAtom(connection, "VC0706_SELECTION");
    xcb_convert_selection(connection, window, selection, utf8, property, XCB_CURRENT_TIME);
    // Sends the buffered requests; AwaitConversion only reads and would otherwise wait for an
    // answer to a question never sent.
    xcb_flush(connection);

    int status = 1;
    if (AwaitConversion(connection)) {
        const auto cookie = xcb_get_property(connection, 1, window, property,
                                             XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20);
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection, cookie, nullptr), &std::free);
        // Text comes in 8-bit units. A property in 16-bit or 32-bit units is not printed and
        // leaves the status at 1.
        if (reply && reply->format == 8) {
            const std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                   static_cast<size_t>(xcb_get_property_value_length(reply.get())));
            std::fwrite(text.data(), 1, text.size(), stdout);
            // An empty text is still a success: it prints the newline alone and exits with 0.
            std::fputc('\n', stdout);
            status = 0;
        }
    }
    // Goes to stderr, so stdout carries nothing but the selection's text.
    if (status != 0) std::fprintf(stderr, "%s: no text in %s\n", argv[0], selectionName);
    xcb_disconnect(connection);
    return status;
}
