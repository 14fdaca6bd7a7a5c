#include "platform/ActivationPolicy.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef QUILLMERE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace quillmere::platform {
namespace {

ActivationPolicy g_policy = ActivationPolicy::regular;

#ifdef QUILLMERE_HAVE_XCB
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

void setSkipTaskbar(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE)
        return;
    window->create();
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM, 32, 2,
                        skip);
    xcb_flush(connection);
}
#endif

} // namespace

void setActivationPolicy(ActivationPolicy policy)
{
    g_policy = policy;
}

void applyActivationPolicy(QWindow *window)
{
    if (!window || g_policy != ActivationPolicy::accessory)
        return;
#ifdef QUILLMERE_HAVE_XCB
    // The hint is appended to the window's state: once per window is enough.
    static constexpr char kApplied[] = "quillmereSkipsTaskbar";
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !window->property(kApplied).toBool()) {
        setSkipTaskbar(window);
        window->setProperty(kApplied, true);
    }
#endif
}

} // namespace quillmere::platform
