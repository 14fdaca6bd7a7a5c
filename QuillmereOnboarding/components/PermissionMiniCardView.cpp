/*
 * Builds a clickable card for one permission: an icon, a title, a reason of up to two lines, and a
 * trailing badge that names the permission state. The state and the denied action decide the
 * badge's look, whether the card is enabled, and what a click emits: an access request while
 * undetermined, or a settings request when denied with the openSettings action. setState refreshes
 * the badge, the enabled state and the accessible description together. The card's continuous
 * rounded rectangle is used both to paint the face and to test where clicks land.
 */
#include "components/PermissionMiniCardView.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/SettingsIconView.h"
#include "platform/SystemSymbols.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

constexpr int kSpacing = 9;
constexpr int kPaddingH = 7;
constexpr int kPaddingV = 8;
// Floor on the card's height: setMinimumHeight, sizeHint and minimumSizeHint all hold the card to
// at least this.
constexpr int kMinimumHeight = 68;
constexpr qreal kCornerRadius = 10;
constexpr qreal kStrokeWidth = 1;
constexpr int kTextSpacing = 2;
constexpr int kTextLeadingPadding = 1;
constexpr qreal kTitleMinimumScale = 0.92;
constexpr qreal kReasonMinimumScale = 0.94;
constexpr int kReasonLines = 2;

constexpr qreal kBadgeFontPoints = 10;
constexpr qreal kBadgeSpacing = 4;
constexpr qreal kBadgePaddingH = 6;
constexpr qreal kBadgePaddingV = 3;
constexpr qreal kBadgeRadius = 6;
constexpr qreal kBadgeStroke = 1;
// Smallest fraction of its point size the badge text is shrunk to in paintEvent; past that, the
// text is elided instead.
constexpr qreal kBadgeTextMinimumScale = 0.8;

// The badge at the card's trailing edge: optional symbol and text on a rounded pill.
// It keeps its natural width, never less than its state's minimum.
class PermissionBadge : public QWidget
{
public:
    explicit PermissionBadge(QWidget *parent)
        : QWidget(parent)
    {
        // Presses on the badge fall through to the card beneath, which handles the click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setStyle(const PermissionMiniCardView::BadgeStyle &style)
    {
        m_style = style;
        setAccessibleName(style.text);
        // updateGeometry is needed because new text and a new minimum width change sizeHint.
        updateGeometry();
        update();
    }

    static QFont textFont() { return tokens::systemFont(kBadgeFontPoints, QFont::Medium); }

    qreal symbolSide() const
    {
        // Zero when the style has no symbol, which also drops the symbol's spacing from
        // contentWidth.
        return m_style.symbol.isEmpty() ? 0 : platform::SystemSymbols::glyphSide(kBadgeFontPoints);
    }

    qreal contentWidth() const
    {
        const qreal text = QFontMetricsF(textFont()).horizontalAdvance(m_style.text);
        return (symbolSide() > 0 ? symbolSide() + kBadgeSpacing : 0) + text;
    }

    // Height fits the taller of a text line and the symbol, plus 3 above and below. Width is
    // content plus 6 each side, raised to the style's minimum: a 40-wide "Allow" gives 52, raised
    // to 62.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(textFont());
        const qreal height = std::max(metrics.height(), symbolSide()) + 2 * kBadgePaddingV;
        const qreal natural = contentWidth() + 2 * kBadgePaddingH;
        return QSize(int(std::ceil(std::max<qreal>(natural, m_style.minimumWidth))), int(std::ceil(height)));
    }

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pill hugs its content; the rest of the minimum-width frame stays empty.
        const qreal natural = contentWidth() + 2 * kBadgePaddingH;
        // Clamped to the widget's width so a squeezed badge keeps its pill inside itself; the pill
        // is then centred horizontally.
        const qreal pillWidth = std::min<qreal>(width(), natural);
        const QRectF pill((width() - pillWidth) / 2, 0, pillWidth, height());
        // Insetting by half the stroke keeps the 1-wide outline inside the pill, and reducing the
        // radius by the same half keeps the curve concentric.
        const qreal half = kBadgeStroke / 2;
        const QPainterPath shape = continuousRoundedRect(pill.adjusted(half, half, -half, -half), kBadgeRadius - half);
        painter.fillPath(shape, m_style.fill);
        painter.strokePath(shape, QPen(m_style.stroke, kBadgeStroke));

        const QRectF content = pill.adjusted(kBadgePaddingH, kBadgePaddingV, -kBadgePaddingH, -kBadgePaddingV);
        qreal x = content.left();
        if (symbolSide() > 0) {
            const QRectF symbol(x, content.center().y() - symbolSide() / 2, symbolSide(), symbolSide());
            platform::SystemSymbols::paint(painter, symbol, m_style.symbol, kBadgeFontPoints, QFont::DemiBold,
                                           m_style.foreground);
            x += symbolSide() + kBadgeSpacing;
        }
        QFont font = textFont();
        const qreal available = content.right() - x;
        const qreal needed = QFontMetricsF(font).horizontalAdvance(m_style.text);
        // Text too wide for the room left after the symbol gets its font scaled by
        // available/needed, but never below 0.8: needed 50 and available 45 give 0.9. The needed >
        // 0 test avoids dividing by zero on empty text.
        if (needed > available && needed > 0)
            font.setPointSizeF(font.pointSizeF() * std::max(kBadgeTextMinimumScale, available / needed));
        painter.setFont(font);
        painter.setPen(m_style.foreground);
        // Whatever still overflows after shrinking is elided at the right; the half-pixel slack
        // here and the one-pixel wider text rect keep rounding from eliding or clipping text that
        // just fits.
        const QString text = QFontMetricsF(font).elidedText(m_style.text, Qt::ElideRight, available + 0.5);
        painter.drawText(QRectF(x, content.top(), available + 1, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

private:
    PermissionMiniCardView::BadgeStyle m_style;
};

} // namespace

PermissionMiniCardView::PermissionMiniCardView(const QString &icon, const QColor &iconColor, const QString &title,
                                               const QString &reason, PermissionState state, DeniedAction deniedAction,
                                               QWidget *parent)
    : ClickableSurface(parent)
    , m_state(state)
    , m_deniedAction(deniedAction)
{
    setAccessibleName(title); // not setText: an "&" in the title is no mnemonic
    // Mouse tracking lets the card receive moves with no button held, which hover feedback relies
    // on.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    row->setSpacing(kSpacing);

    // iconSizeFor gives the accessibility icon 20.5 and every other icon 19.
    m_icon = new SettingsIconView(icon, iconColor, iconSizeFor(icon), SettingsIconStyle::glyph, this);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(kTextLeadingPadding, 0, 0, 0);
    texts->setSpacing(kTextSpacing);
    m_title = new FittedLabel(title, this);
    m_title->setTextFont(tokens::rowLabelFont());
    m_title->setColor(tokens::textPrimary());
    m_title->setMinimumScale(kTitleMinimumScale);
    m_title->setAllowsTightening(true);
    // An ignored horizontal policy lets the row, not the title's text, decide the title's width;
    // the height stays fixed at its one-line hint.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setFixedHeight(m_title->sizeHint().height());
    m_reason = new FittedLabel(reason, this);
    m_reason->setTextFont(tokens::rowDetailFont());
    m_reason->setColor(tokens::textSecondary());
    m_reason->setMinimumScale(kReasonMinimumScale);
    m_reason->setAllowsTightening(true);
    m_reason->setMaximumLines(kReasonLines);
    m_reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Height-for-width lets the layout ask the reason how tall it must be at the width it is
    // given, within the two-line limit set above.
    QSizePolicy reasonPolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    reasonPolicy.setHeightForWidth(true);
    m_reason->setSizePolicy(reasonPolicy);
    // Every child ignores the mouse, so hover and presses anywhere on the card reach the card
    // itself.
    for (QWidget *w : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_reason)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stretches above and below centre the texts and leave the reason the height it
    // needs for its width.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_reason);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto *badge = new PermissionBadge(this);
    // setState later casts m_badge back to PermissionBadge to restyle it.
    badge->setStyle(currentBadgeStyle());
    m_badge = badge;
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    setMinimumHeight(kMinimumHeight);
    // A card whose click would do nothing is disabled.
    setEnabled(isActionable());
    connect(this, &QAbstractButton::clicked, this, &PermissionMiniCardView::runAction);
    updateAccessibleText();
}

bool PermissionMiniCardView::isActionable(PermissionState state)
{
    return state == PermissionState::notDetermined || state == PermissionState::denied;
}

bool PermissionMiniCardView::isActionable() const
{
    // notDetermined is always actionable, denied only with the openSettings action, and granted
    // and restricted never.
    return isActionable(m_state) &&
           (m_state != PermissionState::denied || m_deniedAction == DeniedAction::openSettings);
}

PermissionMiniCardView::BadgeStyle PermissionMiniCardView::currentBadgeStyle() const
{
    // A denied permission with no action borrows the greyed restricted look but reads "Denied",
    // rather than showing an Open Settings badge that would do nothing here.
    if (m_state == PermissionState::denied && m_deniedAction == DeniedAction::none) {
        BadgeStyle inert = badgeStyle(PermissionState::restricted);
        inert.text = QStringLiteral("Denied");
        inert.minimumWidth = 66;
        return inert;
    }
    return badgeStyle(m_state);
}

PermissionMiniCardView::BadgeStyle PermissionMiniCardView::badgeStyle(PermissionState state)
{
    const QColor light = tokens::whiteWithOpacity(0.92);
    const QColor lightStroke = tokens::whiteWithOpacity(0.72);
    switch (state) {
    // Only granted carries a symbol; every other state shows text alone. Each state has its own
    // minimum badge width.
    case PermissionState::granted:
        return {QStringLiteral("checkmark.circle.fill"),
                QStringLiteral("Granted"),
                tokens::successGreen(),
                tokens::withOpacity(tokens::successGreen(), 0.12),
                tokens::withOpacity(tokens::successGreen(), 0.35),
                72};
    case PermissionState::notDetermined:
        return {QString(), QStringLiteral("Allow"), tokens::appBackground(), light, lightStroke, 62};
    case PermissionState::denied:
        return {QString(), QStringLiteral("Open Settings"), tokens::appBackground(), light, lightStroke, 82};
    case PermissionState::restricted:
        return {QString(),
                QStringLiteral("Unavailable"),
                tokens::textTertiary(),
                tokens::surfaceRaised(),
                tokens::withOpacity(tokens::controlBorder(), 0.7),
                78};
    }
    // Reached only for a value outside the enum's cases, which falls back to the denied style.
    return badgeStyle(PermissionState::denied);
}

qreal PermissionMiniCardView::iconSizeFor(const QString &icon)
{
    return icon == QLatin1String("accessibility") ? 20.5 : 19;
}

void PermissionMiniCardView::setState(PermissionState state)
{
    // An unchanged state returns early and skips the restyle. Otherwise the badge, the enabled
    // state, the accessible description and a repaint are refreshed, as in the constructor.
    if (m_state == state)
        return;
    m_state = state;
    static_cast<PermissionBadge *>(m_badge)->setStyle(currentBadgeStyle());
    setEnabled(isActionable());
    updateAccessibleText();
    update();
}

QColor PermissionMiniCardView::fillColor() const
{
    // The raised fill marks hover or press only on actionable cards; inert cards keep the plain
    // surface.
    return isActionable() && (isHovered() || isPressed()) ? tokens::surfaceRaised() : tokens::surface();
}

QString PermissionMiniCardView::title() const
{
    return m_title->text();
}

QString PermissionMiniCardView::reason() const
{
    return m_reason->text();
}

QSize PermissionMiniCardView::sizeHint() const
{
    // The layout's own hint, with its height raised to at least 68.
    QSize hint = layout()->sizeHint();
    return QSize(hint.width(), std::max(hint.height(), kMinimumHeight));
}

QSize PermissionMiniCardView::minimumSizeHint() const
{
    QSize hint = layout()->minimumSize();
    return QSize(hint.width(), std::max(hint.height(), kMinimumHeight));
}

QPainterPath PermissionMiniCardView::shape() const
{
    // The same continuous rounded rectangle as the painted face, without the stroke inset;
    // hitButton tests against it.
    return continuousRoundedRect(QRectF(rect()), kCornerRadius);
}

bool PermissionMiniCardView::hitButton(const QPoint &pos) const
{
    // Testing the pixel's centre means presses in the corners outside the rounded shape are not
    // clicks.
    return shape().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void PermissionMiniCardView::runAction()
{
    // Granted and restricted emit nothing, and denied emits only with openSettings; such cards are
    // also disabled, so this is a second check.
    switch (m_state) {
    case PermissionState::notDetermined:
        emit accessRequested();
        break;
    case PermissionState::denied:
        if (m_deniedAction == DeniedAction::openSettings)
            emit openSettingsRequested();
        break;
    case PermissionState::granted:
    case PermissionState::restricted:
        break;
    }
}

void PermissionMiniCardView::updateAccessibleText()
{
    const BadgeStyle badge = currentBadgeStyle();
    // Reads as the badge text, then the reason, e.g. "Allow. " followed by the reason; the inert
    // card uses its "Denied" text.
    setAccessibleDescription(QStringLiteral("%1. %2").arg(badge.text, m_reason->text()));
}

void PermissionMiniCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting the path by half the stroke keeps the 1-wide border inside the widget.
    const qreal half = kStrokeWidth / 2;
    const QPainterPath face =
        continuousRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kCornerRadius - half);
    painter.fillPath(face, fillColor());
    painter.strokePath(face, QPen(tokens::controlBorder(), kStrokeWidth));
    // The focus ring sits inset 1 with its radius reduced by 1, drawn over the border, and only
    // when focusring reports it visible.
    if (focusring::isVisible(this)) {
        painter.strokePath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius - 1),
                           focusRingPen());
    }
}

} // namespace quillmere
