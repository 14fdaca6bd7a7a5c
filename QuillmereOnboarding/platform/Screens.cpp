/*
 * Turns QGuiApplication's screens into plain ScreenDescription values. system() returns a
 * test-installed source when one is set, otherwise a single QtScreenSource built on first use.
 */
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace quillmere::platform {

namespace {
// Atomic so that tests may install or clear the source while other threads call system().
std::atomic<const ScreenSource *> g_testSource{nullptr};
} // namespace

const ScreenSource &ScreenSource::system()
{
    if (const ScreenSource *source = g_testSource.load())
        return *source;
    static const QtScreenSource qtSource;
    return qtSource;
}

void ScreenSource::setSystemForTesting(const ScreenSource *source)
{
    g_testSource.store(source);
}

QList<ScreenDescription> QtScreenSource::screens() const
{
    QList<ScreenDescription> result;
    // A plain QCoreApplication or no application at all gives an empty list rather than a call
    // into QGuiApplication.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    result.reserve(screens.size());
    for (const QScreen *screen : screens) {
        ScreenDescription description;
        description.name = screen->name();
        // The monitor's model is what a person recognises; the port name otherwise.
        const QString model = screen->model().trimmed();
        description.localizedName = model.isEmpty() ? screen->name() : model;
        // Integer logical geometry widened to QRectF, which is the same device-independent
        // coordinates.
        description.geometry = QRectF(screen->geometry());
        // Primary status is decided by pointer identity with primaryScreen().
        description.isPrimary = screen == primary;
        result.append(description);
    }
    return result;
}

} // namespace quillmere::platform
