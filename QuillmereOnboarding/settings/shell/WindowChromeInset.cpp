/*
 * Two zero-size helper widgets. The inset probe tracks whichever window it sits in, filters that
 * window's events, and on each relevant event runs the titlebar strip's height through
 * windowChromeInsetToPublish, emitting a changed inset one turn later. The scroll-style installer
 * finds its nearest enclosing scroll area one turn after it is placed and switches off both bars.
 * After the window's first paint it lays a thin styled bar over the area's right edge that mirrors
 * the real vertical bar in both directions. Scrolling and hovering reveal that bar, and an idle
 * timer hides it.
 */
#include "settings/shell/WindowChromeInset.h"

#include "components/AfterFirstPaint.h"
#include "settings/shell/TitlebarRules.h"
#include "settings/shell/TitlebarStrip.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>

namespace quillmere {

WindowChromeInsetProbeView::WindowChromeInsetProbeView(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    watchWindow();
}

void WindowChromeInsetProbeView::watchWindow()
{
    // A parentless widget is its own window, so none is watched then; an unchanged window needs no
    // rewiring.
    QWidget *current = parentWidget() ? window() : nullptr;
    if (current == m_window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, &QObject::destroyed, this, nullptr);
    }
    m_window = current;
    if (m_window) {
        m_window->installEventFilter(this);
        // A window being torn down is measured no more.
        connect(m_window, &QObject::destroyed, this, [this] {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = nullptr;
        });
    }
}

void WindowChromeInsetProbeView::measureWindowChromeInset()
{
    if (!m_window)
        return;
    const TitlebarStrip *strip = TitlebarStrip::findInWindow(m_window);
    // The strip's height stands for the overlap, and no strip gives 0. On the first measure the
    // last value is -1, so a height of 30 is published; a later 30 yields nothing.
    const auto inset = windowChromeInsetToPublish(strip ? strip->height() : 0, m_lastPublishedInset);
    if (!inset)
        return;
    // Recorded now rather than when the signal fires, so further measurements in the same turn
    // queue no duplicates.
    m_lastPublishedInset = *inset;
    // Queued for the next turn, so listeners are not called from inside the event being handled;
    // the context object drops the call if the probe is destroyed first.
    QTimer::singleShot(0, this, [this, value = *inset] { emit insetChanged(value); });
}

bool WindowChromeInsetProbeView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        // Reparenting or showing may put the probe in another window, so the watch is renewed
        // before measuring.
        watchWindow();
        measureWindowChromeInset();
        break;
    case QEvent::LayoutRequest:
    case QEvent::Move:
        measureWindowChromeInset();
        break;
    default:
        break;
    }
    return handled;
}

bool WindowChromeInsetProbeView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the watched window's events are handled here; the probe's own events arrive through
    // event().
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange: // full screen in and out
        case QEvent::LayoutRequest:
            measureWindowChromeInset();
            break;
        default:
            break;
        }
    }
    // Never filters an event out.
    return QWidget::eventFilter(watched, event);
}

SettingsDetailScrollStyleInstaller::SettingsDetailScrollStyleInstaller(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Single-shot and restarted by each reveal or leave, so the bar hides 900 ms after the last of
    // them.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleHideMs);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        // A hovered bar stays up; leaving restarts the timer.
        if (m_overlay && !m_hovered)
            m_overlay->hide();
    });
    // Deferred, because while it is being constructed the widget may not yet sit inside its scroll
    // area.
    scheduleStyling();
}

bool SettingsDetailScrollStyleInstaller::event(QEvent *event)
{
    // A move may put the installer inside another scroll area.
    if (event->type() == QEvent::ParentChange)
        scheduleStyling();
    return QWidget::event(event);
}

void SettingsDetailScrollStyleInstaller::scheduleStyling()
{
    // Once the widget sits in its scroll area.
    QTimer::singleShot(0, this, [this] { styleEnclosingScrollArea(); });
}

void SettingsDetailScrollStyleInstaller::styleEnclosingScrollArea()
{
    QScrollArea *area = nullptr;
    // The nearest QScrollArea ancestor wins.
    for (QWidget *ancestor = parentWidget(); ancestor && !area; ancestor = ancestor->parentWidget())
        area = qobject_cast<QScrollArea *>(ancestor);
    // Outside a scroll area, or already styled for this one, nothing is done.
    if (!area || area == m_scrollArea)
        return;
    m_scrollArea = area;
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The real bar would take room from the content; a thin one floats over it instead,
    // following the real bar's range and position. It shows only once the content
    // scrolls or the pointer comes in, so it is made (a style sheet to parse) once the
    // window has painted.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The guarded pointer and the check below skip the overlay if the area is gone, or if another
    // area has been styled since.
    new AfterFirstPaint(this, [this, area = QPointer(area)] {
        if (area && area == m_scrollArea)
            makeOverlay(area);
    });
}

void SettingsDetailScrollStyleInstaller::makeOverlay(QScrollArea *area)
{
    QScrollBar *source = area->verticalScrollBar();
    // A child of the scroll area, which placeOverlay sets along the area's right edge.
    m_overlay = new QScrollBar(Qt::Vertical, area);
    m_overlay->setObjectName(QStringLiteral("quillmere-overlay-scrollbar"));
    m_overlay->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 2px 1px 2px 0; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 200); border-radius: 3px; "
                       "min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(kBarWidth));
    // The effect belongs to the overlay; its 0.42 opacity dims the whole bar on top of the
    // handle's own alpha.
    auto *opacity = new QGraphicsOpacityEffect(m_overlay);
    opacity->setOpacity(kBarOpacity);
    m_overlay->setGraphicsEffect(opacity);
    m_overlay->setRange(source->minimum(), source->maximum());
    m_overlay->setPageStep(source->pageStep());
    m_overlay->setValue(source->value());
    connect(source, &QScrollBar::rangeChanged, m_overlay, &QScrollBar::setRange);
    // setRange does not carry the page step, so each range change copies it and places the bar
    // again.
    connect(source, &QScrollBar::rangeChanged, this, [this, source] {
        m_overlay->setPageStep(source->pageStep());
        placeOverlay();
    });
    connect(source, &QScrollBar::valueChanged, m_overlay, &QScrollBar::setValue);
    // Scrolling by any means, wheel or keys included, reveals the bar.
    connect(source, &QScrollBar::valueChanged, this, &SettingsDetailScrollStyleInstaller::reveal);
    // The overlay's value feeds back, so dragging it scrolls the content; setValue emits only on a
    // change, so the two-way link settles.
    connect(m_overlay, &QScrollBar::valueChanged, source, &QScrollBar::setValue);
    // Hovering over the area, its viewport or the overlay all count, and each Enter and Leave
    // comes through the same filter.
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    m_overlay->installEventFilter(this);
    // Hidden until the first reveal.
    m_overlay->hide();
    placeOverlay();
    // Content that opened scrolled shows at once that there is more above it.
    if (source->value() > source->minimum())
        reveal();
}

bool SettingsDetailScrollStyleInstaller::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // Viewport and overlay resizes also arrive here, but only the area's own resize moves the
        // bar.
        if (watched == m_scrollArea)
            placeOverlay();
        break;
    case QEvent::Enter:
        m_hovered = true;
        reveal();
        break;
    case QEvent::Leave:
        m_hovered = false;
        // The bar hides only if nothing is entered again before the timer runs out.
        m_idleTimer.start();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsDetailScrollStyleInstaller::placeOverlay()
{
    if (!m_scrollArea || !m_overlay)
        return;
    const QRect area = m_scrollArea->rect();
    // For an area 400 wide (right edge 399), x = 399 + 1 - 7 = 393, so the bar's 7 columns end at
    // the area's right edge and span its full height.
    m_overlay->setGeometry(area.right() + 1 - kBarWidth, area.top(), kBarWidth, area.height());
    m_overlay->raise();
}

void SettingsDetailScrollStyleInstaller::reveal()
{
    // With nothing to scroll (maximum at or below minimum), the bar never shows.
    if (!m_overlay || m_overlay->maximum() <= m_overlay->minimum())
        return;
    m_overlay->show();
    m_overlay->raise();
    m_idleTimer.start();
}

} // namespace quillmere
