#pragma once

#include <QObject>

class QScreen;

namespace quillmere::platform {

// One notification for every change of the screen configuration: a screen added or
// removed, the primary screen changed, a screen's geometry changed. Tests raise it
// with notifyChanged() after installing screens of their own.
class ScreenChanges : public QObject
{
    Q_OBJECT

public:
    // Created on first use, on the GUI thread; follows QGuiApplication from then on.
    static ScreenChanges &instance();

    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    ScreenChanges();
    void follow(QScreen *screen);
};

} // namespace quillmere::platform
