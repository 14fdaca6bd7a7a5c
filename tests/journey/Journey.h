#pragma once

// A new user's journey through the built executable in a real X server: the test starts
// its own Xvfb, the application on the xcb platform, and the stand-in runtime; it finds
// the controls through the probe loaded into the application and clicks them through
// the X server (XTest), as the user's pointer would.

#include "AppProcess.h"
#include "LoadedWait.h"
#include "TestSupport.h"
#include "runtime_files/SharedPaths.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QSize>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#ifndef QUILLMERE_JOURNEY_PLUGINS
#error "A journey test defines QUILLMERE_JOURNEY_PLUGINS (see tests/journey/CMakeLists.txt)"
#endif

namespace quillmere::testing::journey {

inline const QString kPython = QStringLiteral("/usr/bin/python3");

// Xvfb on a display of its own choosing, at the size of a laptop screen; ended with the object.
// It comes up without the test connecting to it: a test may keep the application its only client.
class XServer
{
public:
    explicit XServer(const QStringList &extraArguments = {})
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // The read end stays here; the write end is Xvfb's, where it writes the display number.
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments(QStringList{QStringLiteral("-displayfd"), QString::number(fds[1]),
                                           QStringLiteral("-screen"), QStringLiteral("0"),
                                           QStringLiteral("1470x956x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")} +
                               extraArguments);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // A test killed at its time limit takes its server with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start();
        ::close(fds[1]);
        QByteArray number;
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!number.endsWith('\n') && !deadline.hasExpired()) {
            pollfd readable{fds[0], POLLIN, 0};
            if (::poll(&readable, 1, 200) <= 0)
                continue;
            char c;
            if (::read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.endsWith('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Empty when Xvfb did not come up.
    QString display() const { return m_display; }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_display;
};

// The test's own connection to the X server: what is mapped, and the user's pointer.
class XDisplay
{
public:
    explicit XDisplay(const QString &display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_connection, &xcb_test_id);
        m_usable = xtest && xtest->present;
    }
    ~XDisplay() { xcb_disconnect(m_connection); }
    bool isUsable() const { return m_usable; }
    xcb_window_t root() const { return m_root; }

    // The application windows the user sees: mapped top-level windows the window
    // manager would manage (menus and tooltips bypass it); with `unmanaged`, those too.
    QList<xcb_window_t> mappedWindows(bool unmanaged = false)
    {
        QList<xcb_window_t> windows;
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return windows;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                (unmanaged || !attributes->override_redirect))
                windows << children[i];
            std::free(attributes);
        }
        std::free(tree);
        return windows;
    }

    // The mapped top-level windows of the process `pid` that a window manager would manage.
    QList<xcb_window_t> mappedWindowsOf(qint64 pid)
    {
        const xcb_atom_t netWmPid = atom("_NET_WM_PID");
        QList<xcb_window_t> windows;
        for (const xcb_window_t window : mappedWindows()) {
            const QByteArray owner = property(window, netWmPid, XCB_ATOM_CARDINAL);
            if (owner.size() == 4 && *reinterpret_cast<const quint32 *>(owner.constData()) == pid)
                windows << window;
        }
        return windows;
    }

    QSize size(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
        std::free(geometry);
        return size;
    }

    // Where the window lies on the screen, as the X server has it: its size, and its
    // origin in the root window's coordinates (through any frame around it).
    QRect frame(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        const QRect frame =
            geometry && origin ? QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height) : QRect();
        std::free(origin);
        std::free(geometry);
        return frame;
    }

    // A click of the first button at a point of the screen.
    void click(const QPoint &at)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(at.x()),
                            qint16(at.y()), 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // Moves a top-level window to `to` on the screen, as a window manager would (without
    // one, any client may).
    void move(xcb_window_t window, const QPoint &to)
    {
        const quint32 values[] = {quint32(to.x()), quint32(to.y())};
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        sync();
    }

    // A press and release of the key that types `keysym`, to the window with the input focus.
    void key(xcb_keysym_t keysym)
    {
        const xcb_keycode_t code = keycodeFor(keysym);
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // The key that types `keysym` pressed and released while the modifier key `held` is down.
    void key(xcb_keysym_t keysym, xcb_keysym_t held)
    {
        const xcb_keycode_t modifier = keycodeFor(held);
        const xcb_keycode_t code = keycodeFor(keysym);
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    // The window's property `name` as a window manager reads it; empty when it is not
    // of `type`.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply && reply->type == type)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    // The atoms of a property of type ATOM (such as _NET_WM_STATE), by name.
    QList<xcb_atom_t> atoms(xcb_window_t window, const char *name)
    {
        const QByteArray value = property(window, atom(name), XCB_ATOM_ATOM);
        QList<xcb_atom_t> list(value.size() / qsizetype(sizeof(xcb_atom_t)));
        if (!list.isEmpty())
            std::memcpy(list.data(), value.constData(), size_t(list.size()) * sizeof(xcb_atom_t));
        return list;
    }

    // A request to the window manager about `window`, as a pager or a task bar sends it.
    void askWindowManager(xcb_window_t window, const char *type, const QList<quint32> &data)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(type);
        for (qsizetype i = 0; i < data.size() && i < 5; ++i)
            message.data.data32[i] = data.at(i);
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        sync();
    }

    // What the screen shows in `area`, as the user sees it.
    QImage grab(const QRect &area)
    {
        xcb_get_image_reply_t *reply =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()),
                                              qint16(area.y()), quint16(area.width()), quint16(area.height()), ~0u),
                                nullptr);
        QImage image;
        if (reply && xcb_get_image_data_length(reply) >= area.width() * area.height() * 4)
            image =
                QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
                    .copy();
        std::free(reply);
        return image;
    }

private:
    xcb_keycode_t keycodeFor(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, quint8(count)), nullptr);
        xcb_keycode_t found = 0;
        if (mapping) {
            const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
            const int perCode = mapping->keysyms_per_keycode;
            for (int i = 0; i < count * perCode && !found; ++i) {
                if (keysyms[i] == keysym)
                    found = xcb_keycode_t(setup->min_keycode + i / perCode);
            }
        }
        std::free(mapping);
        return found;
    }

    // A round trip: the server has handled every request sent before it.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    bool m_usable = false;
};

// The X server a test executable's journeys run on, with the test's own connection to it.
struct JourneyScreen {
    std::unique_ptr<XServer> server;
    std::unique_ptr<XDisplay> x;

    // Empty once both are up; otherwise what is missing.
    QString start()
    {
        server = std::make_unique<XServer>();
        if (server->display().isEmpty())
            return QStringLiteral("Xvfb did not start");
        x = std::make_unique<XDisplay>(server->display());
        return x->isUsable() ? QString() : QStringLiteral("no XTest on the X server");
    }
    void stop()
    {
        x.reset();
        server.reset();
    }
};

// A visible widget of the application, as the probe reports it.
struct Widget {
    QStringList classes; // its class first, then the classes it derives from
    QString name;        // the accessible name
    QString text;        // a button's or a label's text
    bool enabled = false;
    bool focused = false;
    qint64 window = 0;
    QRect rect;  // on the screen; the part not clipped away
    QString id;  // the same for one widget as long as it lives
    QRect frame; // on the screen, whole, clipped or not
    // Inside scroll areas: the view they show on the screen, and where the widget lies in
    // the outermost one's content whatever it is scrolled to.
    std::optional<QRect> viewport;
    std::optional<QPoint> content;
    QString tooltip;
    // A button's checked state (a switch that is on).
    bool checked = false;

    // Of the class or derived from it; the class named without its namespace.
    bool is(const char *cls) const
    {
        const QString wanted = QString::fromLatin1(cls);
        return std::any_of(classes.cbegin(), classes.cend(), [&](const QString &name) {
            return name == wanted || name.endsWith(QStringLiteral("::") + wanted);
        });
    }
    bool reads(const QString &label) const { return name == label || text == label; }
    QPoint centre() const { return rect.center(); }
};

// The built executable on the test's X server, with the probe loaded into it.
class JourneyApp
{
public:
    // An entry of `environment` without "=" takes the variable out. The application's
    // output shows in the test's, unless `channels` says otherwise.
    JourneyApp(const QString &display, const QStringList &arguments, const QStringList &environment = {},
               QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
        : m_probePath(AppProcess::socketFolder() + QStringLiteral("/journey-probe"))
    {
        QFile::remove(m_probePath);
        m_app = std::make_unique<AppProcess>(
            QStringList{QStringLiteral("--python-path"), kPython} + arguments,
            QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + display,
                        QStringLiteral("QT_QPA_GENERIC_PLUGINS=quillmerejourneyprobe"),
                        QStringLiteral("QT_PLUGIN_PATH=") + QStringLiteral(QUILLMERE_JOURNEY_PLUGINS),
                        QStringLiteral("QUILLMERE_JOURNEY_PROBE=") + m_probePath,
                        QStringLiteral("QUILLMERE_SOURCE_ROOT=") + fixturesDirectory()} +
                environment,
            false, false, AppLaunch{QString(), false, channels});
        m_app->process().waitForStarted();
    }

    QProcess &process() { return m_app->process(); }
    qint64 pid() { return m_app->process().processId(); }
    bool isRunning() { return m_app->process().state() == QProcess::Running; }
    bool finishedWith(int status) { return m_app->finishedWith(status); }
    void terminate() { ::kill(pid_t(pid()), SIGTERM); }

    // The visible widgets now; empty when the probe does not answer (the application
    // starting, or gone).
    QList<Widget> widgets()
    {
        QList<Widget> list;
        const QJsonArray array = QJsonDocument::fromJson(ask("widgets")).array();
        const auto toRect = [](const QJsonValue &value) {
            const QJsonArray r = value.toArray();
            return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
        };
        for (const QJsonValue &value : array) {
            const QJsonObject object = value.toObject();
            const QJsonArray rect = object.value(QStringLiteral("rect")).toArray();
            QStringList classes;
            for (const QJsonValue &name : object.value(QStringLiteral("classes")).toArray())
                classes << name.toString();
            list << Widget{classes,
                           object.value(QStringLiteral("name")).toString(),
                           object.value(QStringLiteral("text")).toString(),
                           object.value(QStringLiteral("enabled")).toBool(),
                           object.value(QStringLiteral("focused")).toBool(),
                           object.value(QStringLiteral("window")).toInteger(),
                           QRect(rect.at(0).toInt(), rect.at(1).toInt(), rect.at(2).toInt(), rect.at(3).toInt()),
                           object.value(QStringLiteral("id")).toString(),
                           toRect(object.value(QStringLiteral("frame"))),
                           std::nullopt,
                           std::nullopt,
                           object.value(QStringLiteral("tooltip")).toString()};
            Widget &widget = list.last();
            widget.checked = object.value(QStringLiteral("checked")).toBool();
            if (!object.value(QStringLiteral("viewport")).toArray().isEmpty())
                widget.viewport = toRect(object.value(QStringLiteral("viewport")));
            const QJsonArray content = object.value(QStringLiteral("content")).toArray();
            if (!content.isEmpty())
                widget.content = QPoint(content.at(0).toInt(), content.at(1).toInt());
        }
        return list;
    }

    // The window system Qt runs the application on ("xcb"); empty when the probe does
    // not answer.
    QString platformName() { return QString::fromUtf8(ask("platform").trimmed()); }

    // Waits until a visible widget of the class reads the label (and is enabled and has
    // room to be clicked when `clickable`); nothing when the application ends first or
    // the wait gives up.
    std::optional<Widget> waitFor(const char *cls, const QString &label, bool clickable = true)
    {
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!deadline.hasExpired() && isRunning()) {
            const QList<Widget> list = widgets();
            for (const Widget &widget : list) {
                if (widget.is(cls) && widget.reads(label) &&
                    (!clickable || (widget.enabled && widget.rect.width() > 2 && widget.rect.height() > 2)))
                    return widget;
            }
            QTest::qWait(50);
        }
        return std::nullopt;
    }

    // Waits until the visible widgets meet `condition`.
    bool waitUntil(const std::function<bool(const QList<Widget> &)> &condition)
    {
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!deadline.hasExpired() && isRunning()) {
            if (condition(widgets()))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Whether a visible widget of the class is on screen now.
    bool shows(const char *cls)
    {
        const QList<Widget> list = widgets();
        return std::any_of(list.cbegin(), list.cend(), [cls](const Widget &w) { return w.is(cls); });
    }

    // Waits until `shows(cls)` is `shown`.
    bool waitUntilShown(const char *cls, bool shown = true)
    {
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!deadline.hasExpired() && isRunning()) {
            if (shows(cls) == shown)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private:
    // The probe's answer to one request; empty when it does not answer.
    QByteArray ask(const QByteArray &request)
    {
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            m_socket.abort();
            m_socket.connectToServer(m_probePath);
            if (!m_socket.waitForConnected(1000))
                return {};
        }
        m_socket.write(request + '\n');
        m_socket.flush();
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!m_socket.canReadLine()) {
            if (deadline.hasExpired() || m_socket.state() != QLocalSocket::ConnectedState ||
                !m_socket.waitForReadyRead(200)) {
                if (deadline.hasExpired() || m_socket.state() != QLocalSocket::ConnectedState)
                    return {};
            }
        }
        return m_socket.readLine();
    }

    QString m_probePath;
    std::unique_ptr<AppProcess> m_app;
    QLocalSocket m_socket;
};

// Clicks the control of the class that reads the label, once it can be clicked.
inline bool clickOn(XDisplay &x, JourneyApp &app, const char *cls, const QString &label)
{
    const auto widget = app.waitFor(cls, label);
    if (!widget) {
        qWarning().noquote() << "No" << cls << "reading" << label << "to click";
        return false;
    }
    x.click(widget->centre());
    return true;
}

// Clicks the button that reads the label, as the user finds it.
inline bool clickButton(XDisplay &x, JourneyApp &app, const QString &label)
{
    return clickOn(x, app, "QAbstractButton", label);
}

// Types `word` into the vocabulary page's field and adds it with Return; true once the
// page has taken the Return (a key typed after it has reached the field).
inline bool typeAndAdd(XDisplay &x, JourneyApp &app, const QString &word)
{
    constexpr xcb_keysym_t kReturn = 0xff0d;
    if (!clickOn(x, app, "QLineEdit", QString()))
        return false;
    if (!app.waitUntil([](const QList<Widget> &list) {
            return std::any_of(list.cbegin(), list.cend(),
                               [](const Widget &w) { return w.is("QLineEdit") && w.focused; });
        }))
        return false;
    for (const QChar c : word)
        x.key(c.unicode());
    x.key(kReturn);
    x.key('z');
    return bool(app.waitFor("QLineEdit", word + QLatin1Char('z'), false));
}

// The first step: each card that reads "Allow" asks the runtime, which grants it; once
// the three are granted, Next.
inline bool grantPermissionsAndGoOn(XDisplay &x, JourneyApp &app)
{
    QDeadlineTimer deadline(kLoadedWaitMs);
    while (!deadline.hasExpired() && app.isRunning()) {
        const QList<Widget> widgets = app.widgets();
        const auto next = std::find_if(widgets.cbegin(), widgets.cend(), [](const Widget &w) {
            return w.is("QAbstractButton") && w.reads(QStringLiteral("Next"));
        });
        if (next != widgets.cend() && next->enabled) {
            x.click(next->centre());
            return true;
        }
        const auto readsAllow = [](const QRect &card) {
            return [card](const QList<Widget> &list) {
                return std::any_of(list.cbegin(), list.cend(), [&](const Widget &w) {
                    return w.name == QLatin1String("Allow") && card.contains(w.rect);
                });
            };
        };
        for (const Widget &card : widgets) {
            if (!card.is("PermissionMiniCardView") || !readsAllow(card.rect)(widgets))
                continue;
            x.click(card.centre());
            if (!app.waitUntil([&](const QList<Widget> &list) { return !readsAllow(card.rect)(list); })) {
                qWarning().noquote() << "The" << card.name << "card still reads Allow";
                return false;
            }
            deadline.setRemainingTime(kLoadedWaitMs);
            break;
        }
        QTest::qWait(50);
    }
    qWarning() << "The permissions step never let the user go on";
    return false;
}

// From the first step to a running calibration: permissions, Next, Start calibration.
inline bool walkToCalibration(XDisplay &x, JourneyApp &app)
{
    return grantPermissionsAndGoOn(x, app) && clickButton(x, app, QStringLiteral("Start calibration"));
}

// The stand-in runtime in its development form, `python3 -m quillmere.core.app`.
class StandInRuntime
{
public:
    StandInRuntime()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PYTHONPATH"), fixturesDirectory());
        // Outlives the slowest journey; the test ends it.
        environment.insert(QStringLiteral("QUILLMERE_TEST_RUNTIME_LIFETIME"), QStringLiteral("280"));
        environment.insert(QStringLiteral("QUILLMERE_TEST_LAUNCH_RECORD"), recordPath());
        QFile::remove(recordPath());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(kPython, {QStringLiteral("-m"), QStringLiteral("quillmere.core.app")});
    }
    ~StandInRuntime()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // It has written its launch record: it watches the shared folder from now on.
    bool waitUntilUp()
    {
        const QDeadlineTimer deadline(kLoadedWaitMs);
        while (!QFile::exists(recordPath())) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    qint64 processId() const { return m_process.processId(); }

private:
    static QString recordPath() { return isolatedRoot() + QStringLiteral("/runtime-launch.json"); }
    QProcess m_process;
};

// The steps the headless calibration stand-in plays next: read at each run's start, so
// a test may change them between runs.
inline QString writeCalibrationScript(const QJsonArray &steps)
{
    const QString path = isolatedRoot() + QStringLiteral("/calibration-script.json");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("steps"), steps}}).toJson(QJsonDocument::Compact));
    return path;
}

inline QJsonObject step(const char *key, const QJsonValue &value)
{
    return {{QLatin1String(key), value}};
}

// The process identifiers the calibration stand-in recorded, one per run, in order.
inline QList<qint64> calibrationRuns(const QString &recordPath)
{
    QList<qint64> pids;
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains(QStringLiteral("argv")))
            pids << entry.value(QStringLiteral("pid")).toInteger();
    }
    return pids;
}

// This process's children that still run (not the zombies it has yet to reap). The
// tests make this process the subreaper of what they start, so whatever the application
// leaves behind when it ends becomes a child of this one.
inline QSet<qint64> livingChildren()
{
    const QList<qint64> children = childProcessesOf(::getpid(), false);
    return QSet<qint64>(children.begin(), children.end());
}

inline bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.isEmpty() && line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// Another process holding an flock on `path`: it lets go when told, `releaseAfter` seconds
// after being told (its own hold past the moment it is told), or when its input closes.
class LockHolder
{
public:
    explicit LockHolder(const QString &path, double releaseAfter = 0)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(kPython, {QStringLiteral("-c"),
                                  QStringLiteral("import fcntl, os, sys, time\n"
                                                 "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                                                 "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                                 "print('locked', flush=True)\n"
                                                 "if sys.stdin.readline():\n"
                                                 "    time.sleep(float(sys.argv[2]))\n"),
                                  path, QString::number(releaseAfter)});
    }
    ~LockHolder() { release(); }
    bool locked()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(kLoadedWaitMs)) { }
        return m_process.readLine().trimmed() == "locked";
    }
    // Starts the hold that ends `releaseAfter` seconds from now.
    bool startCountdown()
    {
        m_process.write("go\n");
        return m_process.waitForBytesWritten(kLoadedWaitMs);
    }
    bool isHolding() const { return m_process.state() == QProcess::Running; }
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.waitForFinished(kLoadedWaitMs);
    }

private:
    QProcess m_process;
};

// An orderly end with `status`: not a signal, not a crash.
inline bool endedWith(JourneyApp &app, int status)
{
    if (app.process().state() != QProcess::NotRunning && !app.process().waitForFinished(kLoadedWaitMs * 2))
        return false;
    if (app.process().exitStatus() != QProcess::NormalExit) {
        qWarning() << "The application ended by a signal";
        return false;
    }
    return app.process().exitCode() == status;
}

// A fresh user: no shared files, no socket of an earlier run.
inline void startAsNewUser()
{
    QDir(paths::runtimeCacheDirectory()).removeRecursively();
    QDir(AppProcess::socketFolder()).removeRecursively();
}

// The set-up every journey on the one X server shares: the server for the test
// executable, and a fresh user before each journey.
class JourneyTestCase : public QObject
{
    Q_OBJECT

protected:
    JourneyScreen m_screen;

private slots:
    void initTestCase()
    {
        const QString missing = m_screen.start();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
    void cleanupTestCase() { m_screen.stop(); }
    void init() { startAsNewUser(); }
};

} // namespace quillmere::testing::journey

// QUILLMERE_TEST_MAIN without an application of the platform: the test itself draws
// nothing, and its children's orphans become its own.
#define QUILLMERE_JOURNEY_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        quillmere::testing::isolateEnvironment();                                                                      \
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);                                                                            \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
