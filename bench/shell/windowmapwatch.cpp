// Prints a line for every top-level window the X server maps, as an outside
// client sees it: "<CLOCK_MONOTONIC ns> <_NET_WM_PID or 0> <width>x<height> <title>".
// The first line, "ready", comes once the watch is set up.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Seconds are widened by the LL factor before nanoseconds are added: 2 s and 5 ns give 2000000005.
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Waits for the server's reply. The 0 lets the server create a name that no client has used yet,
// so the watch can start before them; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// Reads at most 256 four-byte units, so a value is cut at 1024 bytes. A missing property, another
// type or a window already gone gives an empty string.
std::string property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name,
                     xcb_atom_t type)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 256), nullptr);
    std::string value;
    if (reply) {
        value.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return value;
}

} // namespace

int main()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    // The server handles requests in order, so these replies also show that the event mask above
    // is in effect before "ready" is printed.
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const xcb_atom_t nameAtom = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8Atom = atom(connection, "UTF8_STRING");
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);
    // Ends when the connection breaks, for example when the X server exits.
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        // The top bit only marks events sent by another client: 0x93 and 0x13 both count as a map.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            // Taken before the queries below, so their round trips do not delay the stamp.
            const long long when = monotonicNs();
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            const std::string pid = property(connection, map->window, pidAtom, XCB_ATOM_CARDINAL);
            unsigned pidValue = 0;
            // A shorter or absent value leaves the PID at 0.
            if (pid.size() >= 4)
                std::memcpy(&pidValue, pid.data(), 4);
            xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(
                connection, xcb_get_geometry(connection, map->window), nullptr);
            std::string title = property(connection, map->window, nameAtom, utf8Atom);
            // Keeps each window on one output line.
            for (char &c : title)
                if (c == '\n')
                    c = ' ';
            std::printf("%lld %u %ux%u %s\n", when, pidValue, geometry ? geometry->width : 0,
                        geometry ? geometry->height : 0, title.c_str());
            std::fflush(stdout);
            std::free(geometry);
        }
        // The map pointer refers into this event, so it is freed last.
        std::free(event);
    }
    return 0;
}
