/*
 * Works out a widget tree's Tab stops in reading order and keeps Qt's focus chain in that order.
 * collect gathers each parent's shown children (plus a hidden one that holds the focus),
 * inReadingOrder sorts them into lines, and each stop is followed by its own descendants' stops.
 * follow creates a Follower, owned by the owner widget, that rebuilds the chain from a
 * caller-supplied list before each Tab or Backtab in the owner's window and when the focused
 * widget or one of its ancestors hides.
 */
#include "components/TabOrder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace quillmere::taborder {
namespace {

bool isTabStop(const QWidget *widget, const QWidget *focus)
{
    if (widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus))
        return false;
    // The focused widget counts even when hidden or disabled, so it keeps its place in the list
    // and the focus moves on to the stop after it.
    return widget == focus || (widget->isVisible() && widget->isEnabled());
}

// One parent's widgets in lines from the top, each line from the left. A widget that
// starts above the middle of a line's first widget belongs to that line, so controls
// side by side whose tops differ a little still read left to right.
QList<QWidget *> inReadingOrder(QList<QWidget *> siblings)
{
    const auto byTop = [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); };
    const auto byLeft = [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); };
    std::stable_sort(siblings.begin(), siblings.end(), byTop);
    for (auto line = siblings.begin(); line != siblings.end();) {
        const QWidget *first = *line;
        // A line reaches down to half its first widget's height, at least 1 pixel. For a first
        // widget at y 10 with height 20, middle is 20, so a widget at y 18 joins that line and one
        // at y 20 starts the next.
        const int middle = first->y() + std::max(1, first->height() / 2);
        const auto end = std::find_if(line, siblings.end(), [&](const QWidget *w) { return w->y() >= middle; });
        std::stable_sort(line, end, byLeft);
        line = end;
    }
    return siblings;
}

void collect(const QWidget *parent, const QWidget *focus, QList<QWidget *> &stops)
{
    QList<QWidget *> children;
    for (QObject *object : parent->children()) {
        if (!object->isWidgetType())
            continue;
        auto *child = static_cast<QWidget *>(object);
        const bool holdsFocus = focus && (child == focus || child->isAncestorOf(focus));
        // Hidden children are skipped unless they hold the focus, matching the exception in
        // isTabStop.
        if (!child->isWindow() && (!child->isHidden() || holdsFocus))
            children.append(child);
    }
    for (QWidget *child : inReadingOrder(children)) {
        if (isTabStop(child, focus))
            stops.append(child);
        // The recursion also runs for widgets that are not stops, so a container's stops come
        // right after it.
        collect(child, focus, stops);
    }
}

// Watches the application's key presses and hides for one owner's window.
class Follower : public QObject
{
public:
    Follower(QWidget *owner, std::function<QList<QWidget *>()> stops)
        : QObject(owner)
        , m_owner(owner)
        , m_stops(std::move(stops))
    {
        // Filtering the whole application sees key presses before the focused widget does. The
        // filter ends with the Follower, which the owner deletes as its child.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() || !m_owner->isVisible())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::KeyPress)
            return keyPressed(widget, static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::Hide) {
            QWidget *focus = QApplication::focusWidget();
            // The chain is put in reading order while the hiding widget still holds the focus, so
            // the focus it hands on follows that order.
            if (focus && (widget == focus || widget->isAncestorOf(focus)) && focus->window() == m_owner->window())
                arrange(m_stops());
        }
        return false;
    }

private:
    bool keyPressed(QWidget *receiver, QKeyEvent *event)
    {
        // The keys QWidget moves the focus with.
        if ((event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) ||
            (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || receiver->window() != m_owner->window())
            return false;
        // Content shown in this turn takes its place first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QList<QWidget *> stops = m_stops();
        if (stops.isEmpty())
            return false;
        arrange(stops);
        QWidget *focus = QApplication::focusWidget();
        // holder is true when nothing has the focus, or when the focus is on the owner or on a
        // widget that contains it.
        const bool holder = !focus || focus == m_owner || focus->isAncestorOf(m_owner);
        // In every other case the key is left to Qt, which follows the chain just arranged.
        if (!holder || stops.contains(focus))
            return false;
        // Shift+Tab may arrive as Tab with Shift held, so both count as backward.
        const bool backward = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        QWidget *target = backward ? stops.last() : stops.first();
        target->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }

    static void arrange(const QList<QWidget *> &stops)
    {
        // Each pair is linked in turn, so the stops end up in list order.
        for (qsizetype i = 1; i < stops.size(); ++i)
            QWidget::setTabOrder(stops[i - 1], stops[i]);
    }

    QWidget *m_owner;
    std::function<QList<QWidget *>()> m_stops;
};

} // namespace

QList<QWidget *> readingOrder(QWidget *root)
{
    QList<QWidget *> stops;
    if (!root)
        return stops;
    const QWidget *focus = QApplication::focusWidget();
    if (isTabStop(root, focus))
        stops.append(root);
    collect(root, focus, stops);
    return stops;
}

void follow(QWidget *owner, std::function<QList<QWidget *>()> stops)
{
    // The Follower is parented to owner and lives as long as owner does.
    new Follower(owner, std::move(stops));
}

} // namespace quillmere::taborder
