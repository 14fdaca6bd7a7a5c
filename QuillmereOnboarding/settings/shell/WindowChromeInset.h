#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace quillmere {

// A zero-size widget that measures how far the window's titlebar controls reach down
// into the content. The window manager's own titlebar never covers the content, so on
// Linux the overlap is the height of the window's titlebar strip (0 without one). It
// measures when it moves into a window, on layout, on each update and when the window is
// resized, moves to another screen, is activated or enters or leaves full screen, and
// hands a changed value on one event-loop turn later.
class WindowChromeInsetProbeView : public QWidget
{
    Q_OBJECT

public:
    explicit WindowChromeInsetProbeView(QWidget *parent = nullptr);

    void measureWindowChromeInset();

signals:
    void insetChanged(qreal inset);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();

    QPointer<QWidget> m_window;
    qreal m_lastPublishedInset = -1;
};

// Sits at zero size inside a scroll area's content and, one turn after it is placed,
// gives that scroll area the detail area's scrollers: no horizontal bar and a thin
// vertical bar over the content at 0.42 opacity that shows while scrolling or hovered
// (and at first when the content opens scrolled) and hides when idle. Outside a scroll
// area it does nothing.
class SettingsDetailScrollStyleInstaller : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIdleHideMs = 900;
    static constexpr int kBarWidth = 7;
    static constexpr qreal kBarOpacity = 0.42;

    explicit SettingsDetailScrollStyleInstaller(QWidget *parent = nullptr);

    // The overlay bar, once made (after the window's first paint).
    QScrollBar *overlayBar() const { return m_overlay; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleStyling();
    void styleEnclosingScrollArea();
    void makeOverlay(QScrollArea *area);
    void placeOverlay();
    void reveal();

    QPointer<QScrollArea> m_scrollArea;
    QPointer<QScrollBar> m_overlay;
    QTimer m_idleTimer;
    bool m_hovered = false;
};

} // namespace quillmere
