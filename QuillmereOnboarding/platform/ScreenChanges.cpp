/*
 * Merges screen-related signals into one changed() signal. It follows the geometry of every screen
 * present when created and of each screen added later. Screen additions, removals and
 * primary-screen changes also emit it.
 */
#include "platform/ScreenChanges.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillmere::platform {

ScreenChanges &ScreenChanges::instance()
{
    // Allocated with new and parented to the application object, so it is deleted with the
    // application rather than at static destruction.
    static ScreenChanges *changes = new ScreenChanges; // lives with the application
    return *changes;
}

ScreenChanges::ScreenChanges()
    : QObject(QCoreApplication::instance())
{
    // Without a QGuiApplication nothing is connected, and only explicit notifyChanged() calls
    // emit.
    if (!qGuiApp)
        return;
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        // The new screen's geometry is followed before the change is announced, so a later resize
        // is also reported.
        follow(screen);
        notifyChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenChanges::notifyChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenChanges::notifyChanged);
}

void ScreenChanges::follow(QScreen *screen)
{
    // Qt drops this connection when the screen object is destroyed, so removed screens need no
    // disconnect.
    connect(screen, &QScreen::geometryChanged, this, &ScreenChanges::notifyChanged);
}

} // namespace quillmere::platform
