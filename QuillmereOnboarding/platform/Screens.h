#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace quillmere::platform {

// One screen as the windowing system reports it, in Qt's global coordinates
// (device-independent pixels, y growing downward).
struct ScreenDescription {
    QString name;          // the output's name, stable per port ("DP-1"); may be empty
    QString localizedName; // the name shown to the user
    QRectF geometry;
    bool isPrimary = false;

    friend bool operator==(const ScreenDescription &, const ScreenDescription &) = default;
};

// The connected screens, in the windowing system's order. The default source asks
// QGuiApplication; tests install their own.
class ScreenSource
{
public:
    virtual ~ScreenSource() = default;
    virtual QList<ScreenDescription> screens() const = 0;

    static const ScreenSource &system();
    // nullptr puts the QGuiApplication source back.
    static void setSystemForTesting(const ScreenSource *source);
};

// QGuiApplication::screens(), the primary flag from primaryScreen(). Empty without a
// QGuiApplication.
class QtScreenSource final : public ScreenSource
{
public:
    QList<ScreenDescription> screens() const override;
};

} // namespace quillmere::platform
