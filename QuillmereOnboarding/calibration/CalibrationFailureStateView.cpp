/*
 * Builds the calibration card's failure panel from the kind of the message. The kind is computed
 * once, and it picks the badge icon, eyebrow, title, subtitle, tips and closing line. The message
 * text itself is never shown. The content sits between two equal stretches so it stays vertically
 * centred, with the two buttons below. Their clicks are forwarded as retryRequested and
 * backRequested. SymbolBadge and TipsCard paint their own backgrounds, and the tips card holds one
 * row per tip with a divider between neighbours.
 */
#include "calibration/CalibrationFailureStateView.h"

#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/FocusRing.h"
#include "components/PrimaryButton.h"
#include "components/SymbolLabel.h"
#include "components/TokenLabel.h"
#include "platform/SystemSymbols.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quillmere {
namespace {

// A circle with a symbol on it.
class SymbolBadge : public QWidget
{
public:
    SymbolBadge(qreal side, const QString &symbol, qreal points, const QColor &color, qreal fill, qreal stroke,
                QWidget *parent = nullptr)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_points(points)
        , m_color(color)
        , m_fill(fill)
        , m_stroke(stroke)
    {
        // The side is truncated to whole pixels, so 54 gives a 54 by 54 widget.
        setFixedSize(int(side), int(side));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fill and stroke are opacities of the same colour. For the failure badge they are 0.12
        // and 0.34 of amber, which puts a faint disc under a stronger ring.
        painter.setPen(QPen(tokens::withOpacity(m_color, m_stroke), 1));
        painter.setBrush(tokens::withOpacity(m_color, m_fill));
        // The half-pixel inset keeps the one-pixel pen inside the widget, so the ring is not
        // clipped at the edges.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const qreal glyph = platform::SystemSymbols::glyphSide(m_points);
        // The glyph square is centred: with a side of 54 and a glyph side g, its corner sits at
        // (54 - g) / 2 on both axes.
        platform::SystemSymbols::paint(painter, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
                                       m_symbol, m_points, QFont::Medium, m_color);
    }

private:
    QString m_symbol;
    qreal m_points;
    QColor m_color;
    qreal m_fill;
    qreal m_stroke;
};

// A tips card's amber symbol.
SymbolLabel *tipSymbol(const QString &symbol)
{
    return new SymbolLabel(symbol, 12, QFont::DemiBold, tokens::warningAmber());
}

// The tips card: surface with radius 10, clipped.
class TipsCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens::withOpacity(tokens::controlBorder(), 0.9), 1));
        painter.setBrush(tokens::surface());
        // The same half-pixel inset as the badge keeps the rounded border fully visible.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignHCenter);
    // Word wrap is switched on together with centring, so long texts wrap into centred lines
    // instead of widening the panel.
    label->setWordWrap(true);
    return label;
}

// The card of tips for the failure, one row each under its header.
QWidget *tipsCard(CalibrationFailureKind kind)
{
    auto *tips = new TipsCard;
    tips->setObjectName(QStringLiteral("tipsCard"));
    // At most 390 wide; as wide, so that each tip keeps to its line.
    tips->setFixedWidth(390);
    auto *tipsLayout = new QVBoxLayout(tips);
    tipsLayout->setContentsMargins(0, 0, 0, 0);
    tipsLayout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 8);
    header->setSpacing(8);
    header->addWidget(tipSymbol(QStringLiteral("checklist")));
    header->addWidget(
        makeTokenLabel(failureTipsHeader(kind), tokens::systemFont(12, QFont::DemiBold), tokens::textPrimary()), 1);
    tipsLayout->addLayout(header);
    const QStringList tipTexts = failureTips(kind);
    for (qsizetype i = 0; i < tipTexts.size(); ++i) {
        // Dividers go only between rows, so n tips get n - 1 dividers.
        if (i > 0)
            tipsLayout->addWidget(new Divider(tokens::withOpacity(tokens::controlBorder(), 0.35)));
        auto *row = new QHBoxLayout;
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(8);
        // The symbol is top-aligned so it stays beside the first line of a tip that wraps.
        row->addWidget(tipSymbol(QStringLiteral("checkmark.circle.fill")), 0, Qt::AlignTop);
        QLabel *tip = makeTokenLabel(tipTexts[i], tokens::systemFont(12, QFont::Medium), tokens::textSecondary());
        tip->setWordWrap(true);
        row->addWidget(tip, 1, Qt::AlignTop);
        tipsLayout->addLayout(row);
    }
    return tips;
}

} // namespace

CalibrationFailureStateView::CalibrationFailureStateView(const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
{
    // The kind is computed from the message only once, and every text and icon below uses that one
    // value.
    const CalibrationFailureKind k = kind();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(20);
    // This stretch is paired with the one after the body, so spare height is split evenly and the
    // content stays centred above the buttons.
    outer->addStretch(1);

    auto *body = new QVBoxLayout;
    body->setSpacing(14);
    body->addWidget(new SymbolBadge(54, failureIcon(k), 24, tokens::warningAmber(), 0.12, 0.34), 0, Qt::AlignHCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(6);
    words->addWidget(centred(makeTokenLabel(failureEyebrow(k), calibrationEyebrowFont(),
                                            tokens::withOpacity(tokens::warningAmber(), 0.92))));
    words->addWidget(
        centred(makeTokenLabel(failureTitle(k), tokens::systemFont(24, QFont::DemiBold), tokens::textPrimary())));
    words->addWidget(
        centred(makeTokenLabel(failureSubtitle(k), tokens::systemFont(13, QFont::Normal), tokens::textSecondary())));
    body->addLayout(words);

    QWidget *tips = tipsCard(k);
    body->addWidget(tips, 0, Qt::AlignHCenter);
    body->addWidget(
        centred(makeTokenLabel(failureClosingLine(k), tokens::systemFont(11, QFont::Normal), tokens::textTertiary())));
    outer->addLayout(body);
    outer->addStretch(1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    m_retry = new PrimaryButton(QStringLiteral("Try calibration again"), 28);
    // The button's click is forwarded directly as the panel's signal, so owners connect to the
    // panel rather than to the button.
    connect(m_retry, &QAbstractButton::clicked, this, &CalibrationFailureStateView::retryRequested);
    buttons->addWidget(m_retry, 0, Qt::AlignHCenter);
    auto *back = new QPushButton(QStringLiteral("Back"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFont(tokens::systemFont(11, QFont::Normal));
    // Padded as a text button is, so that the ring stands clear of the word.
    back->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: %2px %3px; }")
            .arg(tokens::textTertiary().name())
            .arg(focusring::kTextPadding.height())
            .arg(focusring::kTextPadding.width()));
    // The style sheet drops the style's own focus frame.
    focusring::drawOver(back, 6);
    connect(back, &QAbstractButton::clicked, this, &CalibrationFailureStateView::backRequested);
    m_back = back;
    buttons->addWidget(back, 0, Qt::AlignHCenter);
    outer->addLayout(buttons);
}

QStringList CalibrationFailureStateView::shownTexts() const
{
    QStringList texts;
    // The texts come from every QLabel under the panel, including those inside the tips card.
    // Button captions are not included, since the buttons are not labels.
    for (QLabel *label : findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

QFont calibrationEyebrowFont()
{
    QFont font = tokens::systemFont(10, QFont::Medium);
    font.setStyleHint(QFont::Monospace);
    // The named family comes first, with the generic monospace family as a fallback. The style
    // hint covers systems that have neither.
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    // One absolute pixel of extra spacing between letters spreads the small capitals.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

} // namespace quillmere
