#pragma once

#include "components/ClickableSurface.h"
#include "runtime_files/PermissionState.h"

#include <QColor>

namespace quillmere {

class FittedLabel;
class SettingsIconView;

// A clickable card for one system permission: icon, title, a reason of up to two lines
// and a badge that gives the state and names what a click does. A click asks for the
// permission when it has not been asked yet and opens the system settings when it was
// denied; a granted or restricted card is disabled and takes no clicks. Where there is no
// settings pane to open (DeniedAction::none) a denied card says so and is inert too,
// rather than offering a button that does nothing.
class PermissionMiniCardView : public ClickableSurface
{
    Q_OBJECT

public:
    struct BadgeStyle {
        QString symbol; // empty: no symbol
        QString text;
        QColor foreground;
        QColor fill;
        QColor stroke;
        int minimumWidth;
    };

    // What a click on a denied card does: open the system settings, or nothing where the
    // platform has no settings pane for it.
    enum class DeniedAction { openSettings, none };

    PermissionMiniCardView(const QString &icon, const QColor &iconColor, const QString &title, const QString &reason,
                           PermissionState state, DeniedAction deniedAction = DeniedAction::openSettings,
                           QWidget *parent = nullptr);

    PermissionState state() const { return m_state; }
    void setState(PermissionState state);
    // notDetermined and denied cards act on a click; the others are inert.
    static bool isActionable(PermissionState state);
    bool isActionable() const;

    static BadgeStyle badgeStyle(PermissionState state);
    // The badge shown now: badgeStyle(state), or the inert "Denied" badge when a denied
    // card has no settings to open.
    BadgeStyle currentBadgeStyle() const;
    static qreal iconSizeFor(const QString &icon);

    // surfaceRaised while an actionable card is hovered or pressed, surface otherwise.
    QColor fillColor() const;

    QString title() const;
    QString reason() const;
    SettingsIconView *iconView() const { return m_icon; }
    FittedLabel *titleView() const { return m_title; }
    FittedLabel *reasonView() const { return m_reason; }
    QWidget *badgeView() const { return m_badge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click on a card whose permission was never asked.
    void accessRequested();
    // A click on a denied card that can open the system settings.
    void openSettingsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void runAction();
    QPainterPath shape() const;
    void updateAccessibleText();

    PermissionState m_state;
    DeniedAction m_deniedAction;
    SettingsIconView *m_icon;
    FittedLabel *m_title;
    FittedLabel *m_reason;
    QWidget *m_badge;
};

} // namespace quillmere
