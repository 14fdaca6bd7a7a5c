/*
 * Draws a click-through, translucent overlay with a large message and an optional monospaced
 * subtitle, centred vertically between two stretches. setTexts is the one path that fills both
 * labels, used by the constructor and by later updates. subtitle() reports nothing while the label
 * is hidden, matching interstitialSubtitle's nullopt.
 */
#include "calibration/CalibrationInterstitialOverlay.h"

#include "calibration/CalibrationStyle.h"
#include "components/DesignTokens.h"
#include "components/TokenLabel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

std::optional<QString> interstitialSubtitle(const QString &message, const QString &displayLabel)
{
    // This is an exact, case-sensitive match; for this message the display label is ignored.
    if (message == QLatin1String("Between-Screen Check"))
        return QStringLiteral("Follow the dot anywhere it goes.");
    const QString label = displayLabel.trimmed();
    return label.isEmpty() ? std::nullopt : std::optional<QString>(label);
}

CalibrationInterstitialOverlay::CalibrationInterstitialOverlay(const QString &message, const QString &displayLabel,
                                                               QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through to whatever lies beneath the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto centredLines = [](QLabel *label) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return label;
    };
    m_message =
        centredLines(makeTokenLabel(QString(), tokens::systemFont(30, QFont::Bold), tokens::textPrimary(), this));
    m_subtitle =
        centredLines(makeTokenLabel(QString(), calibrationstyle::monospacedFont(13), tokens::textTertiary(), this));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(m_message);
    column->addWidget(m_subtitle);
    column->addStretch(1);
    // setTexts must come after the labels are created, since it dereferences them.
    setTexts(message, displayLabel);
}

void CalibrationInterstitialOverlay::setTexts(const QString &message, const QString &displayLabel)
{
    m_message->setText(message);
    const auto subtitle = interstitialSubtitle(message, displayLabel);
    m_subtitle->setText(subtitle.value_or(QString()));
    // The label is hidden rather than only emptied, so the layout gives it no room and subtitle()
    // can tell absence from empty text.
    m_subtitle->setVisible(subtitle.has_value());
}

QString CalibrationInterstitialOverlay::message() const
{
    return m_message->text();
}

std::optional<QString> CalibrationInterstitialOverlay::subtitle() const
{
    // isHidden, unlike isVisible, gives the right answer even before the overlay is shown.
    return m_subtitle->isHidden() ? std::nullopt : std::optional<QString>(m_subtitle->text());
}

void CalibrationInterstitialOverlay::paintEvent(QPaintEvent *)
{
    // Fills at 80% opacity, so the screen beneath stays faintly visible.
    QPainter(this).fillRect(rect(), tokens::withOpacity(tokens::appBackground(), 0.8));
}

} // namespace quillmere
