/*
 * Builds the last onboarding card: a header, a rounded panel with an open-at-login row and an
 * analytics row, each ending in a switch, and a footer with a Done button. The constructor reads
 * both bindings once to set the switches. After that, each switch's toggled signal writes back
 * through its binding's setter. The login switch also runs its state through loginRowState, which
 * can disable it and change its description. Done, or Return or Enter while focus is in the card,
 * emits continueRequested, and the card paints its own gradient face under a drop shadow.
 */
#include "onboarding/AnalyticsOptInPromptView.h"

#include "components/ButtonStyles.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/FocusRing.h"
#include "components/SettingsIconView.h"
#include "components/SettingsRowView.h"
#include "components/SettingsSwitch.h"
#include "components/TokenLabel.h"
#include "platform/ProductTexts.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QShortcut>

#include <cmath>

namespace quillmere {
namespace {

// A borderless pill-shaped button filled with the primary text colour, with its label drawn in the
// app background colour.
class DoneButton : public QAbstractButton
{
public:
    DoneButton()
    {
        setText(QStringLiteral("Done"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(tokens::captionStrongFont());
        // The width is the text width plus 16 px on each side, rounded up, and the height is fixed
        // at 30. For example, a label 28.3 px wide gives ceil(60.3) = 61 by 30.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 32)), 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens::whiteWithOpacity(0.15), 0.75));
        painter.setBrush(tokens::textPrimary());
        // The rect is inset by half the 0.75 pen width so the whole stroke falls inside the widget
        // instead of being clipped at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 6, 6);
        painter.setFont(tokens::captionStrongFont());
        painter.setPen(tokens::appBackground());
        painter.drawText(rect(), Qt::AlignCenter, text());
        // The ring uses radius 6 so it follows the button's corners, and it shows only when
        // focusring reports keyboard focus should be visible.
        if (focusring::isVisible(this))
            buttonstyles::focusRing(painter, QRectF(rect()), 6);
    }
};

// The rounded panel behind the two rows.
class RowsPanel : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens::whiteWithOpacity(0.1), 0.75));
        painter.setBrush(tokens::whiteWithOpacity(0.035));
        // The same half-pen inset as the button, here with a corner radius of 10.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 10, 10);
    }
};

} // namespace

// The switch stays usable when the feature is available or already on, so a user who has it on can
// still turn it off. Only the pair (unavailable, off) disables it and shows the unavailable text.
// For example, (false, true) gives the detail text with enabled true, and (false, false) gives the
// unavailable text with enabled false.
AnalyticsOptInPromptView::LoginRowState AnalyticsOptInPromptView::loginRowState(bool available, bool value)
{
    if (available || value)
        return {platform::productText(platform::ProductText::loginPromptDetail), true};
    return {platform::productText(platform::ProductText::loginPromptUnavailable), false};
}

// The new switch is handed back through `created` so the caller keeps a typed pointer, which means
// `created` must not be null. The frame is returned without a parent, and the row it is added to
// takes it over.
QWidget *AnalyticsOptInPromptView::promptSwitch(SettingsSwitch **created, bool on, bool disabled)
{
    auto *frame = new QWidget;
    frame->setFixedWidth(42);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *toggle = new SettingsSwitch(QString(), on);
    toggle->setEnabled(!disabled);
    // The leading stretch pushes the switch to the right edge of the 42 px frame.
    layout->addStretch(1);
    layout->addWidget(toggle);
    *created = toggle;
    return frame;
}

AnalyticsOptInPromptView::AnalyticsOptInPromptView(BoolBinding analyticsEnabled, BoolBinding openAtLoginEnabled,
                                                   bool openAtLoginAvailable, QWidget *parent)
    : QWidget(parent)
    , m_analytics(std::move(analyticsEnabled))
    , m_openAtLogin(std::move(openAtLoginEnabled))
    , m_available(openAtLoginAvailable)
{
    setMaximumWidth(kMaximumWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SettingsIconView(QStringLiteral("slider.horizontal.3"), tokens::textSecondary(), 22,
                                           SettingsIconStyle::glyph));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        makeTokenLabel(QStringLiteral("Finish setup"), tokens::systemFont(14, QFont::DemiBold), tokens::textPrimary()));
    titles->addWidget(makeTokenLabel(QStringLiteral("Pick a couple of defaults before you start."),
                                     tokens::captionFont(), tokens::textSecondary()));
    header->addLayout(titles, 1);
    outer->addLayout(header);
    outer->addSpacing(14);

    auto *panel = new RowsPanel;
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // An unset getter counts as off, so the empty std::function is never called.
    const bool loginOn = m_openAtLogin.get && m_openAtLogin.get();
    const LoginRowState login = loginRowState(m_available, loginOn);
    // The switch starts disabled exactly when loginRowState says the row cannot be edited.
    QWidget *loginTrailing = promptSwitch(&m_loginSwitch, loginOn, !login.enabled);
    m_loginRow = new SettingsRowView(QStringLiteral("power"), QStringLiteral("Open at login"), login.description,
                                     tokens::textSecondary(), loginTrailing);
    rows->addWidget(m_loginRow);
    rows->addWidget(new Divider);
    // The analytics switch is never disabled, and an unset getter shows it off.
    QWidget *analyticsTrailing = promptSwitch(&m_analyticsSwitch, m_analytics.get && m_analytics.get(), false);
    rows->addWidget(new SettingsRowView(QStringLiteral("chart.bar"), QStringLiteral("Share analytics"),
                                        QStringLiteral("Help improve Quillmere with anonymous diagnostics. No audio, "
                                                       "transcripts, or typed text are collected."),
                                        tokens::textSecondary(), analyticsTrailing));
    outer->addWidget(panel);
    outer->addSpacing(14);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(makeTokenLabel(QStringLiteral("You can change these anytime from Settings."),
                                     tokens::captionFont(), tokens::textTertiary()));
    footer->addStretch(1);
    m_done = new DoneButton;
    footer->addWidget(m_done);
    outer->addLayout(footer);

    // The setter runs before refreshLoginRow, but refreshLoginRow reads the switch's own state,
    // not the binding. The row therefore follows the switch even when no setter is bound.
    connect(m_loginSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_openAtLogin.set)
            m_openAtLogin.set(on);
        refreshLoginRow();
    });
    connect(m_analyticsSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_analytics.set)
            m_analytics.set(on);
    });
    // The click is forwarded as continueRequested with no further checks.
    connect(m_done, &QAbstractButton::clicked, this, &AnalyticsOptInPromptView::continueRequested);
    // Done is the card's default button: Return and Enter press it wherever the focus is in
    // the card, before the focused switch would take them as it takes Space (a shortcut
    // comes before the key press).
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // WidgetWithChildrenShortcut makes the shortcut fire only while focus is on the card or
        // one of its descendants.
        auto *pressDone = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(pressDone, &QShortcut::activated, this, [this] {
            // A disabled Done ignores the keys, just as it would ignore a mouse click.
            if (m_done->isEnabled())
                m_done->click();
        });
    }

    // The effect is parented to the card, so it is deleted with the card.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.38));
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    setGraphicsEffect(shadow);
}

QLabel *AnalyticsOptInPromptView::loginDescription() const
{
    // The cast holds only because the constructor created m_loginRow as a SettingsRowView. The
    // result may be null, and refreshLoginRow checks for that.
    return static_cast<SettingsRowView *>(m_loginRow)->descriptionView();
}

void AnalyticsOptInPromptView::refreshLoginRow()
{
    // The switch's current position is used as the value. Turning it off while unavailable gives
    // (false, false), which disables the switch and swaps in the unavailable text, so it cannot be
    // turned back on from this card.
    const LoginRowState state = loginRowState(m_available, m_loginSwitch->isOn());
    if (QLabel *description = loginDescription())
        description->setText(state.description);
    m_loginSwitch->setEnabled(state.enabled);
}

void AnalyticsOptInPromptView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs top to bottom over the card's height, from a 96%-opaque hover fill to a
    // 98%-opaque plain fill.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, tokens::withOpacity(tokens::cardFillHover(), 0.96));
    gradient.setColorAt(1, tokens::withOpacity(tokens::cardFill(), 0.98));
    painter.setPen(QPen(tokens::whiteWithOpacity(0.18), 0.9));
    painter.setBrush(gradient);
    // The rect is inset by half of the 0.9 pen width and drawn with a corner radius of 8.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.45, 0.45, -0.45, -0.45), 8, 8);
}

} // namespace quillmere
