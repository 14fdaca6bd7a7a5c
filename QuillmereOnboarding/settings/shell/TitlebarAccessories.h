#pragma once

#include "settings/shell/TitlebarRules.h"
#include "settings/shell/TitlebarStrip.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace quillmere {

// The sidebar toggle: a 1-point divider continuing the sidebar's edge, then the
// sidebar symbol as a button, in a 34 by 20 frame.
class TitlebarSidebarToggleContent : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 34;
    static constexpr int kHeight = 20;

    TitlebarSidebarToggleContent(bool isSidebarCompact, const QColor &dividerColor, QWidget *parent = nullptr);

    bool isSidebarCompact() const { return m_isSidebarCompact; }
    QColor dividerColor() const { return m_dividerColor; }
    QAbstractButton *button() const { return m_button; }
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

signals:
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isSidebarCompact;
    QColor m_dividerColor;
    QAbstractButton *m_button;
};

// The update capsule: nothing when invisible, else its label on an accent capsule. A
// press is its `clicked`.
class TitlebarUpdateButtonContent : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 20;
    static constexpr int kHorizontalInset = 9;

    TitlebarUpdateButtonContent(bool isVisible, const QString &label, bool isEnabled, QWidget *parent = nullptr);

    bool isCapsuleVisible() const { return m_isVisible; }
    // The platform's accent (system blue) at 0.92 when enabled, 0.52 when not.
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_isVisible;
};

// What a titlebar installer's coordinator holds once installed: the window, the host in
// its strip and the host's position. A press on the control it shows now is its
// `toggleRequested`.
class TitlebarSidebarToggleCoordinator : public QObject
{
    Q_OBJECT

public:
    // The widget the control belongs to (the installer's probe).
    void setAnchor(QWidget *anchor) { m_anchor = anchor; }
    void install(QWidget *window);
    void remove();
    // The window is being destroyed: the control goes with it, untouched.
    void forgetWindow();
    void update(bool isSidebarCompact, const QColor &dividerColor, qreal sidebarRightEdge);

    QWidget *window() const { return m_window; }
    TitlebarActionHostingView *hostingView() const { return m_hostingView; }

signals:
    void toggleRequested();

private:
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_window;
    QPointer<TitlebarStrip> m_titlebarView;
    QPointer<TitlebarActionHostingView> m_hostingView;
    std::optional<qreal> m_leading;
    TitlebarRenderGate<TitlebarSidebarRenderState> m_renderGate;
};

// Likewise for the update capsule; a press on it is `updateRequested`.
class TitlebarUpdateButtonCoordinator : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTrailingInset = 18;

    void setAnchor(QWidget *anchor) { m_anchor = anchor; }
    void install(QWidget *window);
    void remove();
    void forgetWindow();
    void update(bool isVisible, const QString &label, bool isEnabled);

    QWidget *window() const { return m_window; }
    TitlebarActionHostingView *hostingView() const { return m_hostingView; }

signals:
    void updateRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_window;
    QPointer<TitlebarActionHostingView> m_hostingView;
    TitlebarRenderGate<TitlebarUpdateRenderState> m_renderGate;
};

// Puts one coordinator's control into the titlebar strip of whatever window its probe
// sits in. Presses on the control are the coordinator's signals.
template<typename Coordinator>
class TitlebarAccessoryInstaller
{
public:
    // The probe becomes a child of `probeParent` (none: a probe in no window yet).
    explicit TitlebarAccessoryInstaller(QWidget *probeParent)
        : m_coordinator(std::make_unique<Coordinator>())
        , m_probe(new TitlebarAccessoryProbeView(probeParent))
    {
        m_coordinator->setAnchor(m_probe);
        QObject::connect(m_probe, &TitlebarAccessoryProbeView::windowDestroyed, m_coordinator.get(),
                         &Coordinator::forgetWindow);
        QObject::connect(m_probe, &TitlebarAccessoryProbeView::windowChanged, m_coordinator.get(),
                         &Coordinator::install);
    }
    ~TitlebarAccessoryInstaller()
    {
        if (m_probe) {
            QObject::disconnect(m_probe, nullptr, m_coordinator.get(), nullptr);
            // A probe placed in no widget belongs to nobody else.
            if (!m_probe->parent())
                delete m_probe.data();
        }
        m_coordinator->remove();
    }

    TitlebarAccessoryProbeView *probe() const { return m_probe; }
    Coordinator *coordinator() const { return m_coordinator.get(); }

protected:
    // Applies the inputs, then installs into the probe's window when it has one.
    template<typename... Inputs>
    void apply(Inputs &&...inputs)
    {
        m_coordinator->update(std::forward<Inputs>(inputs)...);
        if (m_probe)
            m_probe->reportWindow();
    }

private:
    std::unique_ptr<Coordinator> m_coordinator;
    QPointer<TitlebarAccessoryProbeView> m_probe;
};

class TitlebarSidebarToggleInstaller : public TitlebarAccessoryInstaller<TitlebarSidebarToggleCoordinator>
{
public:
    using TitlebarAccessoryInstaller::TitlebarAccessoryInstaller;

    void update(bool isSidebarCompact, const QColor &dividerColor, qreal sidebarRightEdge)
    {
        apply(isSidebarCompact, dividerColor, sidebarRightEdge);
    }
};

class TitlebarUpdateButtonInstaller : public TitlebarAccessoryInstaller<TitlebarUpdateButtonCoordinator>
{
public:
    using TitlebarAccessoryInstaller::TitlebarAccessoryInstaller;

    void update(bool isVisible, const QString &label, bool isEnabled) { apply(isVisible, label, isEnabled); }
};

} // namespace quillmere
