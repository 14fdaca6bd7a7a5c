/*
 * A transparent band is laid over the top of a window to host titlebar controls, with one hosting
 * view per control and a zero-size probe that reports the window it sits in. forWindow reuses the
 * strip already parented directly to the window, or makes one. The strip watches the window's
 * events to match its width and stay on top, and watches its own child controls so that its mask
 * covers just the visible ones. updateMask hides the strip when no control shows, or when
 * contentInUse finds no hosting view whose anchor chain can take clicks.
 */
#include "settings/shell/TitlebarStrip.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QRegion>
#include <QTimer>

#include <algorithm>

namespace quillmere {

TitlebarStrip *TitlebarStrip::findInWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    // Only direct children are searched, which matches how forWindow parents the strip it creates.
    return window->findChild<TitlebarStrip *>(QString(), Qt::FindDirectChildrenOnly);
}

TitlebarStrip *TitlebarStrip::forWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    if (TitlebarStrip *strip = findInWindow(window))
        return strip;
    // Parented to the window, so the window's destruction deletes it.
    return new TitlebarStrip(window);
}

TitlebarStrip::TitlebarStrip(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("quillmere-titlebar-strip"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Filtering the window lets the strip follow resizes and restack itself over content added
    // later.
    window->installEventFilter(this);
    followWindow();
    // With no controls yet, this hides the strip until one is added.
    updateMask();
}

bool TitlebarStrip::eventFilter(QObject *watched, QEvent *event)
{
    // Events of the window itself; every other watched object is one of the strip's own controls,
    // filtered through childEvent.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            followWindow();
        // Content added later must not cover the strip; content swapped in or out may
        // hide what the controls belong to.
        else if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] {
                // Runs one turn later, once the newly added child is in place, so raising puts the
                // strip above it.
                raise();
                updateMask();
            });
        else if (event->type() == QEvent::ChildRemoved || event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { updateMask(); });
    } else if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent ||
               event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        // A control was shown, hidden, moved or resized, so the clickable region follows it.
        updateMask();
    }
    // Never consumes the event: the window and the controls still handle it.
    return QWidget::eventFilter(watched, event);
}

void TitlebarStrip::childEvent(QChildEvent *event)
{
    // Base handling first, then each widget child is filtered so that its visibility and geometry
    // changes reach eventFilter.
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
        QTimer::singleShot(0, this, [this] { updateMask(); });
}

void TitlebarStrip::followWindow()
{
    // Full window width at the fixed height of 30, from the top-left corner; raising keeps it over
    // the content.
    setGeometry(0, 0, parentWidget()->width(), kHeight);
    raise();
}

void TitlebarStrip::updateMask()
{
    QRegion controls;
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // isHidden rather than isVisible: a control still counts while the strip itself is hidden,
        // so a hidden strip can come back.
        if (widget && !widget->isHidden())
            controls += widget->geometry();
    }
    // An empty mask would mean no mask at all: with no control showing, the strip steps
    // aside instead.
    if (controls.isEmpty() || !contentInUse()) {
        hide();
        return;
    }
    // Clicks outside this union of rectangles pass through to the content beneath.
    setMask(controls);
    show();
}

bool TitlebarStrip::contentInUse() const
{
    QWidget *window = parentWidget();
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    for (QObject *child : children()) {
        auto *host = qobject_cast<TitlebarActionHostingView *>(child);
        if (!host || host->isHidden())
            continue;
        // An unanchored host always counts as in use.
        if (!host->hasAnchor())
            return true;
        // An anchor gone or moved to another window no longer vouches for its control.
        const QWidget *anchor = host->anchor();
        if (!anchor || anchor->window() != window)
            continue;
        // What the anchor sits in is shown and takes clicks (the probe itself is a
        // zero-size marker that takes none).
        bool usable = anchor->isEnabled();
        // Walks up to, but not including, the window; any hidden or click-transparent ancestor
        // makes this anchor unusable.
        for (const QWidget *w = anchor->parentWidget(); usable && w && w != window; w = w->parentWidget())
            usable = !w->isHidden() && !w->testAttribute(Qt::WA_TransparentForMouseEvents);
        if (usable)
            return true;
    }
    // Also reached when there is no visible host at all, so the strip hides.
    return false;
}

TitlebarActionHostingView::TitlebarActionHostingView(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_root(content)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // The host takes the content as its child, pins it at its top-left, and starts at the
    // content's size hint.
    m_root->setParent(this);
    m_root->move(0, 0);
    m_root->show();
    resize(m_root->sizeHint());
}

void TitlebarActionHostingView::setAnchor(QWidget *anchor)
{
    m_anchor = anchor;
    // Kept apart from m_anchor, a guarded pointer: once the anchor is destroyed, m_anchor reads
    // null while m_hasAnchor stays true, so contentInUse skips this host instead of treating it as
    // unanchored.
    m_hasAnchor = anchor != nullptr;
}

void TitlebarActionHostingView::setRootView(QWidget *content)
{
    QWidget *old = m_root;
    m_root = content;
    m_root->setParent(this);
    m_root->move(0, 0);
    m_root->show();
    // A control pressed from the keyboard may be what replaced it: its replacement takes
    // the focus before it goes, so the keyboard stays where it was.
    const QWidget *focused = QApplication::focusWidget();
    if (old && focused && (focused == old || old->isAncestorOf(focused))) {
        // The new root comes first, then its descendants; the first one that takes tab focus, is
        // enabled and is not explicitly hidden gets the focus.
        QList<QWidget *> candidates{m_root};
        candidates += m_root->findChildren<QWidget *>();
        const auto next = std::find_if(candidates.cbegin(), candidates.cend(), [](const QWidget *widget) {
            return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !widget->isHidden();
        });
        if (next != candidates.cend())
            (*next)->setFocus(Qt::OtherFocusReason);
    }
    // The old content is deleted, not handed back; if no candidate was found, the focus stays in
    // it until this point.
    delete old;
    ++m_replacements;
}

void TitlebarActionHostingView::layoutNow()
{
    // A widget without a layout reports an invalid hint of (-1, -1); expandedTo turns it into (0,
    // 0).
    const QSize size = m_root->sizeHint().expandedTo(QSize(0, 0));
    m_root->resize(size);
    resize(size);
    ++m_layoutPasses;
}

TitlebarAccessoryProbeView::TitlebarAccessoryProbeView(QWidget *parent)
    : QWidget(parent)
{
    // Zero size and transparent to the mouse: it takes no room and never intercepts input.
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TitlebarAccessoryProbeView::~TitlebarAccessoryProbeView()
{
    // Leaving with the shell takes the control out of the titlebar.
    emit windowChanged(nullptr);
}

QWidget *TitlebarAccessoryProbeView::currentWindow() const
{
    // A parentless widget is its own window, so that case reports none.
    return parentWidget() ? window() : nullptr;
}

void TitlebarAccessoryProbeView::reportWindow()
{
    QWidget *current = currentWindow();
    // Only a change of window rewires the destroyed connection; all of the old window's
    // connections to this probe are dropped.
    if (m_watchedWindow != current) {
        if (m_watchedWindow)
            disconnect(m_watchedWindow, nullptr, this, nullptr);
        m_watchedWindow = current;
        if (current)
            connect(current, &QObject::destroyed, this, [this] {
                m_watchedWindow = nullptr;
                emit windowDestroyed();
                emit windowChanged(nullptr);
            });
    }
    emit windowChanged(current);
}

bool TitlebarAccessoryProbeView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Base handling first; then a reparent or a show reports the window, which may now differ.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        reportWindow();
    return handled;
}

} // namespace quillmere
