#pragma once

#include "settings/shell/TitlebarRules.h"
#include "settings/shell/TitlebarStrip.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

// The sidebar toggle: a 1-point divider continuing the sidebar's edge, then the
// sidebar symbol as a button, in a 34 by 20 frame.
class TitlebarSidebarToggleContent : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 34;
    static constexpr int kHeight = 20;

    TitlebarSidebarToggleContent(bool isSidebarCompact, const QColor &dividerColor, std::function<void()> action,
                                 QWidget *parent = nullptr);

    bool isSidebarCompact() const { return m_isSidebarCompact; }
    QColor dividerColor() const { return m_dividerColor; }
    QAbstractButton *button() const { return m_button; }
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isSidebarCompact;
    QColor m_dividerColor;
    QAbstractButton *m_button;
};

// The update capsule: nothing when invisible, else its label on an accent capsule.
class TitlebarUpdateButtonContent : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 20;
    static constexpr int kHorizontalInset = 9;

    TitlebarUpdateButtonContent(bool isVisible, const QString &label, bool isEnabled, std::function<void()> action,
                                QWidget *parent = nullptr);

    bool isCapsuleVisible() const { return m_isVisible; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_isVisible;
};

// What a titlebar installer's coordinator holds once installed: the window, the host in
// its strip and the host's position.
class TitlebarSidebarToggleCoordinator : public QObject
{
    Q_OBJECT

public:
    void install(QWidget *window);
    void remove();
    void update(bool isSidebarCompact, const QColor &dividerColor, qreal sidebarRightEdge,
                std::function<void()> onToggle);

    QWidget *window() const { return m_window; }
    TitlebarActionHostingView *hostingView() const { return m_hostingView; }
    std::optional<qreal> leadingConstant() const { return m_leading; }

private:
    QPointer<QWidget> m_window;
    QPointer<TitlebarStrip> m_titlebarView;
    QPointer<TitlebarActionHostingView> m_hostingView;
    std::optional<qreal> m_leading;
    std::function<void()> m_currentAction;
    TitlebarRenderGate<TitlebarSidebarRenderState> m_renderGate;
};

class TitlebarUpdateButtonCoordinator : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTrailingInset = 18;

    void install(QWidget *window);
    void remove();
    void update(bool isVisible, const QString &label, bool isEnabled, std::function<void()> action);

    QWidget *window() const { return m_window; }
    TitlebarActionHostingView *hostingView() const { return m_hostingView; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    QPointer<TitlebarActionHostingView> m_hostingView;
    std::function<void()> m_currentAction;
    TitlebarRenderGate<TitlebarUpdateRenderState> m_renderGate;
};

// Puts the sidebar toggle into the titlebar strip of whatever window its probe sits in.
class TitlebarSidebarToggleInstaller
{
public:
    // The probe becomes a child of `probeParent` (none: a probe in no window yet).
    explicit TitlebarSidebarToggleInstaller(QWidget *probeParent);
    ~TitlebarSidebarToggleInstaller();

    // Applies the inputs, then installs into the probe's window when it has one.
    void update(bool isSidebarCompact, const QColor &dividerColor, qreal sidebarRightEdge,
                std::function<void()> onToggle);

    TitlebarAccessoryProbeView *probe() const { return m_probe; }
    TitlebarSidebarToggleCoordinator *coordinator() const { return m_coordinator.get(); }

private:
    void connectProbe();

    std::unique_ptr<TitlebarSidebarToggleCoordinator> m_coordinator;
    QPointer<TitlebarAccessoryProbeView> m_probe;
};

class TitlebarUpdateButtonInstaller
{
public:
    explicit TitlebarUpdateButtonInstaller(QWidget *probeParent);
    ~TitlebarUpdateButtonInstaller();

    void update(bool isVisible, const QString &label, bool isEnabled, std::function<void()> action);

    TitlebarAccessoryProbeView *probe() const { return m_probe; }
    TitlebarUpdateButtonCoordinator *coordinator() const { return m_coordinator.get(); }

private:
    void connectProbe();

    std::unique_ptr<TitlebarUpdateButtonCoordinator> m_coordinator;
    QPointer<TitlebarAccessoryProbeView> m_probe;
};

} // namespace quillmere
