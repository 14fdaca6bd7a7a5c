// Loaded into the application under measurement through QT_QPA_GENERIC_PLUGINS: it logs
// the GUI thread's long stretches (StretchProbe.h) to the file QUILLMERE_STRETCH_LOG names.
// It drives nothing. With QUILLMERE_STRETCH_DRAWN naming classes (comma-separated), it
// also logs "drawn NS" when a widget of one of them is first painted, so a benchmark
// can tell a list that arrived from a window that merely fell quiet.
#include "StretchProbe.h"

#include <QEvent>
#include <QGenericPlugin>

#include <fcntl.h>

namespace {

class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(int fd, QList<QByteArray> classes, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_classes(std::move(classes))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_fd >= 0 &&
            m_classes.contains(QByteArray(watched->metaObject()->className()))) {
            char line[48];
            const int size =
                std::snprintf(line, sizeof line, "drawn %lld\n", (long long)quillmere::bench::monotonicNs());
            if (::write(m_fd, line, size_t(size)) < 0) { }
            qApp->removeEventFilter(this);
            m_fd = -1;
        }
        return false;
    }

private:
    int m_fd;
    const QList<QByteArray> m_classes;
};

class StretchProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "StretchProbePlugin.json")

public:
    QObject *create(const QString &, const QString &) override
    {
        const QByteArray path = qgetenv("QUILLMERE_STRETCH_LOG");
        const int fd = path.isEmpty() ? -1 : ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        auto *probe = new quillmere::bench::StretchProbe(fd);
        const QByteArray drawn = qgetenv("QUILLMERE_STRETCH_DRAWN");
        if (fd >= 0 && !drawn.isEmpty())
            qApp->installEventFilter(new FirstPaintWatch(fd, drawn.split(','), probe));
        // The thread goes while the application still delivers events.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, probe, [probe] { probe->stop(); });
        return probe;
    }
};

} // namespace

#include "StretchProbePlugin.moc"
