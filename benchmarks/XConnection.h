#pragma once

// A benchmark's own connection to the X server: DAMAGE reports drawing in the windows it
// asks about, and the root's substructure events report top-level windows as they are
// created and mapped. `ready` is false without a display or without DAMAGE.
#include <cstdlib>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace quillmere::bench {

struct XConnection {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    uint8_t damageNotify = 0;
    bool ready = false;

    XConnection()
    {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        screen = screens.data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        ready = true;
    }
    ~XConnection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;
};

} // namespace quillmere::bench
