/*
 * Builds the rows of the about page's cards and the chromeless button they sit in. fillRow puts an
 * icon, a title over a detail and an 8-pixel gap into a row widget and hands back that row's
 * layout, so linkRow and switchRow can each append their trailing control after it: an arrow or a
 * right-aligned switch. The labels and icon that fillRow adds ignore the mouse, so a click on any
 * of them lands on the row itself.
 */
#include "settings/about/AboutPageRow.h"

#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSwitch.h"
#include "components/SymbolLabel.h"
#include "components/TokenLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere::aboutpage {

namespace {

QLabel *detailLabel(const QString &text, QWidget *parent)
{
    QLabel *label = makeTokenLabel(text, tokens::rowDetailFont(), tokens::textTertiary(), parent);
    // An Ignored width lets a long detail be cut to the row's width instead of widening the whole
    // card.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

QFont captionSemibold()
{
    QFont font = tokens::captionFont();
    // The caption token raised to DemiBold weight; the community link captions use it.
    font.setWeight(QFont::DemiBold);
    return font;
}

PlainButton::PlainButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A button's background role would make the labels inside draw in ButtonText.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
}

QSize PlainButton::sizeHint() const
{
    // QAbstractButton takes no size from its child widgets, so the hint comes from the installed
    // layout; with no layout an invalid size is returned.
    return layout() ? layout()->sizeHint() : QSize();
}

QSize PlainButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

void PlainButton::paintEvent(QPaintEvent *)
{
    // Only the keyboard focus ring is painted here; the row's child widgets draw everything else.
    if (!focusring::isVisible(this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens::withOpacity(tokens::accentBlue(), 0.9), 2));
    // The 1-pixel inset keeps the 2-pixel pen wholly inside the widget, so the ring's outer edge
    // is not clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

QHBoxLayout *fillRow(QWidget *row, const QString &symbol, const QString &title, QLabel **detailOut,
                     const QString &detail)
{
    row->setMinimumHeight(42);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(tokens::kCardRowInset, 2, tokens::kCardRowInset, 2);
    line->setSpacing(0);
    auto *icon = new SettingsIconView(symbol, tokens::textSecondary(), 15, SettingsIconStyle::glyph, row);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon, 0, Qt::AlignVCenter);
    line->addSpacing(kIconGap);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    QLabel *titleLabel = makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary(), row);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->addWidget(titleLabel);
    QLabel *detailText = detailLabel(detail, row);
    text->addWidget(detailText);
    // detailOut is optional; linkRow passes null because it never changes its detail.
    if (detailOut)
        *detailOut = detailText;
    // The stretch factor of 1 on the text column pushes anything added to the returned layout to
    // the row's trailing edge.
    line->addLayout(text, 1);
    line->addSpacing(8);
    return line;
}

PlainButton *linkRow(const QString &symbol, const QString &title, const QString &detail)
{
    auto *row = new PlainButton;
    // The button's label is made of widgets; screen readers need its name said.
    row->setAccessibleName(title);
    QHBoxLayout *line = fillRow(row, symbol, title, nullptr, detail);
    line->addWidget(new SymbolLabel(QStringLiteral("arrow.up.right"), 10, QFont::Medium, tokens::textTertiary(), row),
                    0, Qt::AlignVCenter);
    return row;
}

QWidget *switchRow(const QString &symbol, const QString &title, const QString &detail, SettingsSwitch **switchOut,
                   QLabel **detailOut)
{
    auto *row = new QWidget;
    QHBoxLayout *line = fillRow(row, symbol, title, detailOut, detail);
    auto *frame = new QWidget(row);
    // A fixed 42-pixel frame with the switch aligned right keeps the switches of different rows
    // lined up.
    frame->setFixedWidth(42);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto *toggle = new SettingsSwitch(title, false, frame);
    frameLayout->addWidget(toggle, 0, Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(frame, 0, Qt::AlignVCenter);
    *switchOut = toggle;
    return row;
}

} // namespace quillmere::aboutpage
