#include "platform/ActivationPolicy.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>

#ifdef QUILLMERE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <xcb/xcb.h>
#endif

namespace quillmere::platform {
namespace {

ActivationPolicy g_policy = ActivationPolicy::regular;

#ifdef QUILLMERE_HAVE_XCB
// What the hint needs of the X server, asked for once: the atoms don't change while the
// connection lasts, and the root window is in the connection's set-up.
struct SkipTaskbarNames {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
    xcb_window_t root = XCB_NONE;

    // All three atoms in one round trip: the requests go out before any reply is read.
    explicit SkipTaskbarNames(xcb_connection_t *connection)
    {
        const char *names[] = {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, uint16_t(qstrlen(names[i])), names[i]);
        xcb_atom_t *atoms[] = {&state, &skipTaskbar, &skipPager};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[i], nullptr)) {
                *atoms[i] = reply->atom;
                std::free(reply);
            }
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
};

// Adds the skip hints the window's state lacks, to the property itself: before the window
// maps, Qt reads it back and adds its own states when it maps the window. A window
// already mapped is also asked for through the window manager, which owns its state then.
void setSkipTaskbar(xcb_connection_t *connection, const SkipTaskbarNames &names, QWindow *window, bool mapped)
{
    if (names.state == XCB_ATOM_NONE)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t skip[] = {names.skipTaskbar, names.skipPager};
    QList<xcb_atom_t> missing(std::begin(skip), std::end(skip));
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, names.state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *present = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            missing.removeAll(present[i]);
    }
    std::free(reply);
    if (!missing.isEmpty())
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, names.state, XCB_ATOM_ATOM, 32,
                            uint32_t(missing.size()), missing.constData());
    if (mapped) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = names.state;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = skip[0];
        message.data.data32[2] = skip[1];
        message.data.data32[3] = 1; // from an application
        xcb_send_event(connection, 0, names.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    xcb_flush(connection);
}

// The native window that last got the hint, by its X11 id.
constexpr char kHintedWindow[] = "quillmereSkipTaskbarWindow";

// Sees every native window of the application as it is made and before each time it is
// shown (a window manager removes the state of a window that is hidden). New flags that
// change whether a window stays on top make Qt replace its X11 window inside the show,
// after any event: the first exposure of a window that did not get the hint gives it.
class SkipTaskbarFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (g_policy != ActivationPolicy::accessory || !watched->isWindowType())
            return false;
        auto *window = static_cast<QWindow *>(watched);
        if (!window->isTopLevel() || !window->handle())
            return false;
        const bool made =
            event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated;
        const bool exposed = event->type() == QEvent::Expose &&
                             window->property(kHintedWindow).toULongLong() != quint64(window->winId());
        if (made || event->type() == QEvent::Show || exposed) {
            auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            if (!x11 || !x11->connection())
                return false;
            if (!m_names)
                m_names.emplace(x11->connection());
            setSkipTaskbar(x11->connection(), *m_names, window, exposed);
            window->setProperty(kHintedWindow, quint64(window->winId()));
        }
        return false;
    }

private:
    std::optional<SkipTaskbarNames> m_names;
};
#endif

} // namespace

void setActivationPolicy(ActivationPolicy policy)
{
    g_policy = policy;
}

void installSkipTaskbarFilter()
{
#ifdef QUILLMERE_HAVE_XCB
    static QPointer<QObject> filter;
    if (!filter && qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")) {
        filter = new SkipTaskbarFilter(qGuiApp);
        qGuiApp->installEventFilter(filter);
    }
#endif
}

} // namespace quillmere::platform
