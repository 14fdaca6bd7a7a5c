/*
 * Draws the two titlebar controls, the sidebar toggle and the update capsule, and the coordinators
 * that place them in a window's TitlebarStrip. The installer's probe reports a window and triggers
 * install. clearForInstall takes out any control sitting in another window, and install then
 * creates a host in the strip with placeholder content. Each update() passes its inputs through a
 * render gate; when the gate says to render, new content is built, connected to the coordinator's
 * signal and set as the host's root view. Every change to a host's position or visibility is
 * followed by updating the strip's mask. The update coordinator also watches the strip's resizes
 * to keep the capsule pinned near the right edge.
 */
#include "settings/shell/TitlebarAccessories.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"
#include "settings/shell/TitlebarStrip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillmere {
namespace {

// Vertical offset of both controls inside the strip, in pixels.
constexpr int kControlTop = 10;

// The sidebar symbol as a plain button whose whole 18 by 18 frame takes clicks.
class SidebarSymbolButton : public QAbstractButton
{
public:
    SidebarSymbolButton(const QString &symbol, QWidget *parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setFixedSize(18, 18);
        setCursor(Qt::ArrowCursor);
        setAccessibleName(QStringLiteral("Toggle sidebar"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol dims to 0.7 while the button is held down.
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        platform::SystemSymbols::paint(painter, QRectF(rect()), m_symbol, 12, QFont::DemiBold,
                                       tokens::whiteWithOpacity(0.92));
        // Opacity is restored first so the focus ring is drawn at full strength, even during a
        // press.
        painter.setOpacity(1.0);
        if (focusring::isVisible(this))
            buttonstyles::focusRing(painter, QRectF(rect()), 4);
    }

private:
    QString m_symbol;
};

QFont capsuleFont()
{
    return tokens::systemFont(10.5, QFont::DemiBold);
}

// A control on its way out no longer reaches its coordinator.
void takeOut(QPointer<TitlebarActionHostingView> &host, QObject *coordinator)
{
    // A null host means nothing is installed, so remove() on a coordinator that was never
    // installed does nothing.
    if (!host)
        return;
    // Drops every connection from the departing content to the coordinator, so a late click can't
    // emit the coordinator's signal.
    QObject::disconnect(host->rootView(), nullptr, coordinator, nullptr);
    // Read before setParent(nullptr) below, which would leave parentWidget() null.
    auto *strip = qobject_cast<TitlebarStrip *>(host->parentWidget());
    // Out of the strip at once; deleted once control is back in the event loop, since a
    // click on the control itself may be what removes it.
    host->hide();
    host->setParent(nullptr);
    host->deleteLater();
    // The pointer is taken by reference, so this clears the coordinator's own member.
    host = nullptr;
    // Removes the departed control's area from the strip's mask.
    if (strip)
        strip->updateMask();
}

// The install guard of both coordinators: nothing for the window the control is in
// already (or when there is neither); otherwise the control comes out, and the answer
// is whether there is a window to build it into.
template<typename Coordinator>
bool clearForInstall(Coordinator &coordinator, const QWidget *current, const QWidget *window)
{
    // The same window, or null on both sides, is a no-op. Example: with current w and window
    // nullptr, the control is removed and false is returned.
    if (window == current)
        return false;
    coordinator.remove();
    return window != nullptr;
}

} // namespace

TitlebarSidebarToggleContent::TitlebarSidebarToggleContent(bool isSidebarCompact, const QColor &dividerColor,
                                                           QWidget *parent)
    : QWidget(parent)
    , m_isSidebarCompact(isSidebarCompact)
    , m_dividerColor(dividerColor)
{
    setFixedSize(kWidth, kHeight);
    m_button = new SidebarSymbolButton(
        isSidebarCompact ? QStringLiteral("sidebar.right") : QStringLiteral("sidebar.left"), this);
    // x = 9 clears the 1-pixel divider plus 8 of padding; y = (20 − 18) / 2 = 1 centres the
    // 18-high button.
    m_button->move(1 + 8, (kHeight - 18) / 2);
    connect(m_button, &QAbstractButton::clicked, this, &TitlebarSidebarToggleContent::toggleRequested);
}

void TitlebarSidebarToggleContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Divider: 1 wide at x 0, 18 tall starting at y 1, level with the button.
    painter.fillRect(QRectF(0, (kHeight - 18) / 2.0, 1, 18), m_dividerColor);
}

TitlebarUpdateButtonContent::TitlebarUpdateButtonContent(bool isVisible, const QString &label, bool isEnabled,
                                                         QWidget *parent)
    : QAbstractButton(parent)
    , m_isVisible(isVisible)
{
    setText(label);
    setEnabled(isEnabled);
    setCursor(Qt::ArrowCursor);
}

QSize TitlebarUpdateButtonContent::sizeHint() const
{
    // An invisible capsule reports zero size, so it takes no room.
    if (!m_isVisible)
        return QSize(0, 0);
    const qreal textWidth = QFontMetricsF(capsuleFont()).horizontalAdvance(text());
    // Example: text 40.3 wide gives ceil 41 + 2 × 9 = 59, so 59 by 20.
    return QSize(int(std::ceil(textWidth)) + 2 * kHorizontalInset, kHeight);
}

bool TitlebarUpdateButtonContent::hitButton(const QPoint &pos) const
{
    // Presses count only inside the capsule shape, not in its corners, and never while the capsule
    // is invisible.
    return m_isVisible && continuousRoundedRect(QRectF(rect()), height() / 2.0).contains(pos);
}

QColor TitlebarUpdateButtonContent::fillColor() const
{
    return tokens::withOpacity(tokens::systemBlue(), isEnabled() ? 0.92 : 0.52);
}

void TitlebarUpdateButtonContent::paintEvent(QPaintEvent *)
{
    if (!m_isVisible)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // Pressing dims the capsule and its label together.
    if (isDown())
        painter.setOpacity(0.7);
    const qreal stroke = 0.75;
    const QRectF frame = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const QPainterPath capsule = continuousRoundedRect(frame, frame.height() / 2);
    painter.fillPath(capsule, fillColor());
    painter.strokePath(capsule, QPen(tokens::whiteWithOpacity(0.18), stroke));
    painter.setFont(capsuleFont());
    painter.setPen(enabled ? QColor(Qt::white) : tokens::whiteWithOpacity(0.78));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    // White, since the capsule's own blue would hide the accent ring.
    if (focusring::isVisible(this)) {
        painter.setOpacity(1.0);
        // The ring sits 1 pixel inside the frame, with its radius reduced by 1 to stay concentric
        // with the capsule.
        painter.strokePath(continuousRoundedRect(frame.adjusted(1, 1, -1, -1), frame.height() / 2 - 1),
                           QPen(tokens::whiteWithOpacity(0.9), 1.5));
    }
}

void TitlebarSidebarToggleCoordinator::install(QWidget *window)
{
    if (!clearForInstall(*this, m_window, window))
        return;
    // The strip shows no close button: it stands in for the close button's superview.
    TitlebarStrip *strip = TitlebarStrip::forWindow(window);
    // Starts with placeholder content (expanded, transparent divider) at x 0 until the next
    // update() renders and positions it.
    auto *host = new TitlebarActionHostingView(new TitlebarSidebarToggleContent(false, Qt::transparent), strip);
    host->setAnchor(m_anchor);
    host->resize(TitlebarSidebarToggleContent::kWidth, TitlebarSidebarToggleContent::kHeight);
    host->move(0, kControlTop);
    host->show();
    strip->updateMask();
    m_window = window;
    m_titlebarView = strip;
    m_hostingView = host;
    // Giving m_leading a value turns on position tracking in update(); after remove() it is empty,
    // and update() skips moving the host.
    m_leading = 0;
}

void TitlebarSidebarToggleCoordinator::remove()
{
    takeOut(m_hostingView, this);
    m_leading.reset();
    // Clearing the gate's last state lets the first update() after a reinstall build content
    // again.
    m_renderGate.lastState.reset();
    m_window = nullptr;
    m_titlebarView = nullptr;
}

void TitlebarSidebarToggleCoordinator::forgetWindow()
{
    // Cleared first, so remove() leaves the host alone while it is destroyed along with its
    // window.
    m_hostingView = nullptr;
    remove();
}

void TitlebarSidebarToggleCoordinator::update(bool isSidebarCompact, const QColor &dividerColor, qreal sidebarRightEdge)
{
    // The gate decides from the new inputs, and from whether a host exists, if the content must be
    // rebuilt.
    const bool rendered = m_renderGate.shouldRender({isSidebarCompact, dividerColor}, !m_hostingView.isNull());
    if (rendered) {
        auto *content = new TitlebarSidebarToggleContent(isSidebarCompact, dividerColor);
        connect(content, &TitlebarSidebarToggleContent::toggleRequested, this,
                &TitlebarSidebarToggleCoordinator::toggleRequested);
        m_hostingView->setRootView(content);
    }

    const qreal x = titlebarSidebarToggleLeadingEdge(isSidebarCompact, sidebarRightEdge, std::nullopt);
    // Only while installed: with an unchanged position and no new content, it returns early and
    // skips the layout.
    if (m_leading) {
        if (*m_leading != x) {
            m_leading = x;
            if (m_hostingView) {
                // Rounded to whole pixels, e.g. 62.4 → 62.
                m_hostingView->move(int(std::lround(x)), kControlTop);
                if (m_titlebarView)
                    m_titlebarView->updateMask();
            }
        } else if (!rendered) {
            return;
        }
    }
    if (m_hostingView)
        m_hostingView->layoutNow();
}

void TitlebarUpdateButtonCoordinator::install(QWidget *window)
{
    if (!clearForInstall(*this, m_window, window))
        return;
    TitlebarStrip *strip = TitlebarStrip::forWindow(window);
    // Placeholder capsule: invisible, empty and disabled until update() supplies real inputs.
    m_hostingView = new TitlebarActionHostingView(new TitlebarUpdateButtonContent(false, QString(), false), strip);
    m_hostingView->setAnchor(m_anchor);
    // Laid out before place(), which positions the host by its current width.
    m_hostingView->layoutNow();
    m_hostingView->show();
    strip->updateMask();
    // The strip's resize events reach eventFilter, which calls place() again.
    strip->installEventFilter(this);
    m_window = window;
    place();
}

void TitlebarUpdateButtonCoordinator::remove()
{
    // The filter is removed while the host still gives a path to the strip; takeOut then reparents
    // the host and that link is gone.
    if (m_hostingView && m_hostingView->parentWidget())
        m_hostingView->parentWidget()->removeEventFilter(this);
    takeOut(m_hostingView, this);
    m_renderGate.lastState.reset();
    m_window = nullptr;
}

void TitlebarUpdateButtonCoordinator::forgetWindow()
{
    m_hostingView = nullptr;
    remove();
}

void TitlebarUpdateButtonCoordinator::update(bool isVisible, const QString &label, bool isEnabled)
{
    const bool rendered = m_renderGate.shouldRender({isVisible, label, isEnabled}, !m_hostingView.isNull());
    if (rendered) {
        auto *content = new TitlebarUpdateButtonContent(isVisible, label, isEnabled);
        connect(content, &QAbstractButton::clicked, this, &TitlebarUpdateButtonCoordinator::updateRequested);
        m_hostingView->setRootView(content);
    }
    if (m_hostingView) {
        // Visibility is applied on every update, even when the gate builds no new content.
        m_hostingView->setHidden(!isVisible);
        if (auto *strip = qobject_cast<TitlebarStrip *>(m_hostingView->parentWidget()))
            strip->updateMask();
    }
    // Layout and placement are redone only for new content, since a new label can change the
    // capsule's width.
    if (rendered) {
        m_hostingView->layoutNow();
        place();
    }
}

bool TitlebarUpdateButtonCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the host's current strip move the capsule; the event then continues to the
    // base filter.
    if (event->type() == QEvent::Resize && m_hostingView && watched == m_hostingView->parentWidget())
        place();
    return QObject::eventFilter(watched, event);
}

void TitlebarUpdateButtonCoordinator::place()
{
    if (!m_hostingView || !m_hostingView->parentWidget())
        return;
    // Example: strip 600 wide, host 59 wide gives right = 582 and x = 523, at y 10.
    const int right = m_hostingView->parentWidget()->width() - kTrailingInset;
    m_hostingView->move(right - m_hostingView->width(), kControlTop);
    if (auto *strip = qobject_cast<TitlebarStrip *>(m_hostingView->parentWidget()))
        strip->updateMask();
}

} // namespace quillmere
