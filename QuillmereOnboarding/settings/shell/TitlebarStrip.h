#pragma once

#include <QPointer>
#include <QWidget>

namespace quillmere {

// The band across the top of a window that holds its titlebar controls. Linux window
// managers draw the titlebar themselves and take no child widgets, so the window keeps
// their decorations and this transparent band, laid over the top of the content,
// stands in for the view that holds the standard window buttons (it has none). It takes
// clicks only where a visible control sits; everywhere else they reach the content.
// It steps aside while the content its controls belong to is hidden or inert (the
// fullscreen calibration, a modal prompt over the settings), and in a frameless window,
// which has no titlebar to stand in for. It looks only at its own controls and up from
// their anchors, never down the window: it is told of a control's removal while the
// content that held it may be half destroyed.
class TitlebarStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    // The window's strip, created on first request.
    static TitlebarStrip *forWindow(QWidget *window);
    // The window's strip when it has one.
    static TitlebarStrip *findInWindow(QWidget *window);
    // Takes clicks where its visible controls are now; shows itself only while one is
    // and its content is in use.
    void updateMask();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    explicit TitlebarStrip(QWidget *window);
    void followWindow();
    bool contentInUse() const;
};

// A control's host in the strip. It accepts the first click even on an inactive window,
// as Linux window managers normally pass that click through.
class TitlebarActionHostingView : public QWidget
{
    Q_OBJECT

public:
    explicit TitlebarActionHostingView(QWidget *content, QWidget *parent = nullptr);

    QWidget *rootView() const { return m_root; }
    // The widget the control belongs to (its probe, inside the content): the strip shows
    // the control only while that content is in use. A control without one always is.
    void setAnchor(QWidget *anchor);
    QWidget *anchor() const { return m_anchor; }
    bool hasAnchor() const { return m_hasAnchor; }
    // Replaces the content; counted, so a caller can tell that nothing was replaced.
    void setRootView(QWidget *content);
    int rootViewReplacements() const { return m_replacements; }
    // Sizes the host to its content at once; counted likewise.
    void layoutNow();
    int layoutPasses() const { return m_layoutPasses; }

private:
    QWidget *m_root = nullptr;
    QPointer<QWidget> m_anchor;
    bool m_hasAnchor = false;
    int m_replacements = 0;
    int m_layoutPasses = 0;
};

// A zero-size widget that reports the top-level window it belongs to whenever it is
// moved into one or out of one, and "none" when that window goes away or the probe
// itself does.
class TitlebarAccessoryProbeView : public QWidget
{
    Q_OBJECT

public:
    explicit TitlebarAccessoryProbeView(QWidget *parent = nullptr);
    ~TitlebarAccessoryProbeView() override;

    // The window the probe sits in, or none while it has no parent.
    QWidget *currentWindow() const;
    void reportWindow();

signals:
    // Reported on each move and show, even when the window is the same one.
    void windowChanged(QWidget *window);
    // The window is being destroyed, its widgets with it: whoever put a control there
    // forgets it without touching it. "None" follows.
    void windowDestroyed();

protected:
    bool event(QEvent *event) override;

private:
    QPointer<QWidget> m_watchedWindow;
};

} // namespace quillmere
