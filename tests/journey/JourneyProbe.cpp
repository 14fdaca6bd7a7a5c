// Loaded into the application under test through QT_QPA_GENERIC_PLUGINS: it tells the
// journey tests where the visible controls are, as a screen reader would, so that they
// can click them through the X server. It drives nothing itself.

#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <link.h>

namespace {

// Qt's Wayland plugin loads a Mesa DRI driver for its EGL integration, and Mesa unloads it
// when the application object ends: what the driver still keeps in its own globals would
// then show as leaked from an unknown module at the exit's leak check. Kept loaded to the
// end, the driver's memory stays its own, and its frames carry its name (tests/lsan.supp).
void keepGraphicsDriversLoaded()
{
    QList<QByteArray> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            const QByteArray name(info->dlpi_name);
            if (name.endsWith("_dri.so"))
                static_cast<QList<QByteArray> *>(found)->append(name);
            return 0;
        },
        &drivers);
    for (const QByteArray &driver : drivers)
        dlopen(driver.constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

QJsonObject describe(QWidget *widget)
{
    // The part not hidden by the ancestors' clipping, as the user sees it.
    const QRect visible = widget->visibleRegion().boundingRect();
    const QPoint origin = widget->mapToGlobal(visible.topLeft());
    QString text;
    bool checked = false;
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        text = button->text();
        checked = button->isChecked();
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        text = label->text();
    } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        text = field->text();
    }
    QWidget *window = widget->window();
    // The class and the ones it derives from, so that a test may name a base class.
    QJsonArray classes;
    for (const QMetaObject *meta = widget->metaObject(); meta; meta = meta->superClass())
        classes.append(QString::fromLatin1(meta->className()));
    // The whole widget, clipped or not, and the view of the scroll areas it sits in: a
    // test can tell a control scrolled out of view from one shown whole.
    const QRect frame(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    QRect viewport;
    QPoint inContent;
    bool scrolled = false;
    for (QWidget *ancestor = widget->parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
            continue;
        const QRect view(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        viewport = scrolled ? viewport.intersected(view) : view;
        // Where it lies in the outermost area's content, whatever the scrolling.
        inContent = widget->mapTo(area->widget(), QPoint(0, 0));
        scrolled = true;
    }
    const auto rectArray = [](const QRect &r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; };
    return {
        {QStringLiteral("id"), QString::number(quintptr(widget), 16)},
        {QStringLiteral("frame"), rectArray(frame)},
        {QStringLiteral("viewport"), scrolled ? rectArray(viewport) : QJsonArray()},
        {QStringLiteral("content"), scrolled ? QJsonArray{inContent.x(), inContent.y()} : QJsonArray()},
        {QStringLiteral("classes"), classes},
        {QStringLiteral("name"), widget->accessibleName()},
        {QStringLiteral("text"), text},
        {QStringLiteral("enabled"), widget->isEnabled()},
        {QStringLiteral("focused"), widget->hasFocus()},
        {QStringLiteral("window"), qint64(window->internalWinId())},
        {QStringLiteral("rect"), QJsonArray{origin.x(), origin.y(), visible.width(), visible.height()}},
        {QStringLiteral("tooltip"), widget->toolTip()},
        {QStringLiteral("checked"), checked},
    };
}

// One line per request: "widgets" answers the visible widgets of the visible windows as
// one line of JSON; "platform" the name of the window system Qt runs on.
class JourneyProbe : public QObject
{
public:
    explicit JourneyProbe(const QString &path)
    {
        // The application object is still being made: listen once its event loop runs.
        QTimer::singleShot(0, this, [this, path] {
            m_server = new QLocalServer(this);
            connect(m_server, &QLocalServer::newConnection, this, &JourneyProbe::accept);
            m_server->listen(path);
        });
        // The application deletes its plugins' objects only after its own end: the
        // connections go while it still runs.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            delete m_server;
            keepGraphicsDriversLoaded();
        });
    }

private:
    void accept()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    }

    void answer(QLocalSocket *socket)
    {
        while (socket->canReadLine()) {
            const QByteArray request = socket->readLine().trimmed();
            if (request == "platform") {
                socket->write(QGuiApplication::platformName().toUtf8() + '\n');
                socket->flush();
                continue;
            }
            QJsonArray widgets;
            if (request == "widgets") {
                const auto all = QApplication::allWidgets();
                for (QWidget *widget : all) {
                    if (widget->isVisible() && widget->window()->isVisible())
                        widgets.append(describe(widget));
                }
            }
            socket->write(QJsonDocument(widgets).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    }

    QPointer<QLocalServer> m_server;
};

class JourneyProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "JourneyProbe.json")

public:
    QObject *create(const QString &, const QString &) override
    {
        const QString path = qEnvironmentVariable("QUILLMERE_JOURNEY_PROBE");
        if (path.isEmpty())
            return nullptr;
        return new JourneyProbe(path);
    }
};

} // namespace

#include "JourneyProbe.moc"
