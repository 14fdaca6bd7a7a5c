/*
 * Keeps a control that gains the focus other than by a click visible inside every scroll area
 * around it. An application-wide event filter sees each FocusIn and scrolls at once. It then
 * queues a second pass that first flushes pending layout requests, so content laid out later in
 * the same turn is covered too. bringIntoView walks from the widget up to its window, and each
 * scroll area whose content holds the widget is scrolled on each axis by no more than the distance
 * needed.
 */
#include "components/FocusIntoView.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace quillmere::focusintoview {
namespace {

// Moves the bar by the least amount that shows [start, end) within [visibleStart, visibleEnd); a
// span longer than the view is lined up by its start. With the view at 100–300 and the span at
// 280–340, the bar moves by 40 and then shows 140–340.
void scrollTo(QScrollBar *bar, int start, int end, int visibleStart, int visibleEnd)
{
    const int length = visibleEnd - visibleStart;
    if (end - start > length)
        bar->setValue(bar->value() + start - visibleStart);
    else if (end > visibleEnd)
        bar->setValue(bar->value() + end - visibleEnd);
    else if (start < visibleStart)
        bar->setValue(bar->value() + start - visibleStart);
}

void bringIntoArea(QScrollArea *area, QWidget *widget)
{
    QWidget *content = area->widget();
    const QRect wanted = QRect(widget->mapTo(content, QPoint(0, 0)), widget->size())
                             .adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin);
    // The content widget sits at minus the scroll offset, so negating its position gives the shown
    // part in content coordinates. The ends passed on add 1 because QRect's right and bottom are
    // inclusive.
    const QRect visible(-content->pos(), area->viewport()->size());
    if (visible.contains(wanted))
        return;
    // Larger than the view and partly shown (a step holding the focus itself, a text box
    // that follows its own caret): what shows is the part it chose.
    if ((wanted.height() > visible.height() || wanted.width() > visible.width()) && visible.intersects(wanted))
        return;
    scrollTo(area->verticalScrollBar(), wanted.top(), wanted.bottom() + 1, visible.top(), visible.bottom() + 1);
    scrollTo(area->horizontalScrollBar(), wanted.left(), wanted.right() + 1, visible.left(), visible.right() + 1);
}

class Rule : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType() ||
            static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        bringIntoView(widget);
        // Content made or shown in the same turn is laid out only once the turn's layout
        // requests run; the paint that draws the ring comes after this.
        QMetaObject::invokeMethod(
            this,
            [widget = QPointer<QWidget>(widget)] {
                if (!widget || !widget->hasFocus())
                    return;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                if (widget && widget->hasFocus())
                    bringIntoView(widget);
            },
            Qt::QueuedConnection);
        return false;
    }
};

Rule *g_rule = nullptr;

} // namespace

void bringIntoView(QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return;
    for (QWidget *ancestor = widget->parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (area && area->widget() && area->widget()->isAncestorOf(widget))
            bringIntoArea(area, widget);
    }
}

void install()
{
    if (g_rule || !QCoreApplication::instance())
        return;
    g_rule = new Rule;
    g_rule->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_rule);
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_rule = nullptr; });
}

} // namespace quillmere::focusintoview
