#include "platform/ActivationPolicy.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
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

// Adds the skip hints the window's state lacks. The window is not mapped yet: Qt reads
// the property back and adds its own states to it when it maps the window.
void setSkipTaskbar(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    QList<xcb_atom_t> missing{internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                              internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *present = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            missing.removeAll(present[i]);
    }
    std::free(reply);
    if (missing.isEmpty())
        return;
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, uint32_t(missing.size()),
                        missing.constData());
    xcb_flush(connection);
}

// Sees every window of the application about to be shown. A window manager removes the
// state of a window that is hidden, and new window flags make a new native window: the
// hint is given at each show rather than once per window.
class SkipTaskbarFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && g_policy == ActivationPolicy::accessory && watched->isWindowType()) {
            auto *window = static_cast<QWindow *>(watched);
            if (window->isTopLevel() && window->handle())
                setSkipTaskbar(window);
        }
        return false;
    }
};
#endif

} // namespace

void setActivationPolicy(ActivationPolicy policy)
{
    g_policy = policy;
#ifdef QUILLMERE_HAVE_XCB
    static QPointer<QObject> filter;
    if (!filter && qGuiApp && policy == ActivationPolicy::accessory &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        filter = new SkipTaskbarFilter(qGuiApp);
        qGuiApp->installEventFilter(filter);
    }
#endif
}

} // namespace quillmere::platform
