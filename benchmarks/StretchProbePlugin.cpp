// Loaded into the application under measurement through QT_QPA_GENERIC_PLUGINS: it logs
// the GUI thread's long stretches (StretchProbe.h) to the file QUILLMERE_STRETCH_LOG names.
// It drives nothing.
#include "StretchProbe.h"

#include <QGenericPlugin>

#include <fcntl.h>

namespace {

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
        // The thread goes while the application still delivers events.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, probe, [probe] { probe->stop(); });
        return probe;
    }
};

} // namespace

#include "StretchProbePlugin.moc"
