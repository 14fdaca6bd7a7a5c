/*
 * Builds the card for one speech model and keeps its look in step with a ModelCardState. The
 * constructor lays out a header, a divider and a row of four figure cells. The header holds a tile
 * icon, the label, a "Default" tag for the Best model only, the subtitle and a status badge. It
 * then attaches a cached drop shadow. Every state change goes through setState, which sets the
 * checked flag, icon colour, badge and shadow, then schedules a repaint. paintEvent draws the
 * rounded frame, whose fill and stroke come from the state's surface.
 */
#include "settings/models/ModelCardView.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/FocusRing.h"
#include "components/RoundedBackdrop.h"
#include "components/SettingsIconView.h"
#include "components/TokenLabel.h"
#include "platform/SystemSymbols.h"
#include "settings/models/CachedDropShadowEffect.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

namespace quillmere {

namespace {

// One cell of a card's figures row: symbol and title over the value.
QWidget *figureCell(const QString &symbol, const QString &title, const QString &value)
{
    // The title line has a stretch on both sides and the value is centred, so both stay centred
    // within the cell's share of the row.
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    top->addStretch(1);
    auto *icon = new SettingsIconView(symbol, tokens::textTertiary(), platform::SystemSymbols::glyphSide(9),
                                      SettingsIconStyle::glyph);
    top->addWidget(icon, 0, Qt::AlignVCenter);
    top->addWidget(makeTokenLabel(title, tokens::captionFont(), tokens::textTertiary()));
    top->addStretch(1);
    column->addLayout(top);
    QLabel *valueLabel = makeTokenLabel(value, tokens::captionFont(), tokens::textSecondary());
    valueLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(valueLabel);
    return cell;
}

} // namespace

ModelCardView::ModelCardView(const ModelOption &option, QWidget *parent)
    : QAbstractButton(parent)
    , m_option(option)
{
    // Checkable so that isChecked mirrors selection; the empty nextCheckState keeps a click from
    // changing it, leaving setState in charge.
    setCheckable(true);
    // Children inherit the background role; with a button's they would draw their text
    // in ButtonText instead of the WindowText the token labels set.
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(option.label);
    setAccessibleDescription(option.subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(tokens::kCardRowInset, 9, tokens::kCardRowInset, 9);
    stack->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    // An 18-pixel tile icon; setState later recolours it.
    m_icon = new SettingsIconView(option.icon, tokens::textSecondary(), 18, SettingsIconStyle::tile);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    header->addSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    firstLine->addWidget(makeTokenLabel(option.label, tokens::rowLabelFont(), tokens::textPrimary()));
    // Only the card whose value is kBestModelValue gets the "Default" tag.
    if (option.value == QLatin1String(kBestModelValue)) {
        auto *tag = new RoundedBackdrop(5, tokens::whiteWithOpacity(0.06));
        auto *tagLine = new QHBoxLayout(tag);
        tagLine->setContentsMargins(5, 2, 5, 2);
        tagLine->addWidget(makeTokenLabel(QStringLiteral("Default"), tokens::captionFont(), tokens::textSecondary()));
        firstLine->addWidget(tag, 0, Qt::AlignVCenter);
    }
    firstLine->addStretch(1);
    titles->addLayout(firstLine);
    titles->addWidget(makeTokenLabel(option.subtitle, tokens::rowDetailFont(), tokens::textTertiary()));
    header->addLayout(titles, 1);
    header->addSpacing(8);

    // The badge is built once with an empty text; setState shows or hides it and fills in its
    // symbol and text.
    m_badge = new RoundedBackdrop(6, tokens::whiteWithOpacity(0.16), tokens::whiteWithOpacity(0.32), 0.85);
    auto *badgeLine = new QHBoxLayout(m_badge);
    badgeLine->setContentsMargins(7, 3, 7, 3);
    badgeLine->setSpacing(4);
    m_badgeSymbol = new SettingsIconView(QStringLiteral("checkmark.circle.fill"), tokens::textPrimary(),
                                         platform::SystemSymbols::glyphSide(9), SettingsIconStyle::glyph);
    badgeLine->addWidget(m_badgeSymbol, 0, Qt::AlignVCenter);
    m_badgeText = makeTokenLabel(QString(), tokens::systemFont(10, QFont::DemiBold), tokens::textPrimary());
    badgeLine->addWidget(m_badgeText, 0, Qt::AlignVCenter);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    stack->addWidget(new Divider);

    auto *grid = new QHBoxLayout;
    grid->setSpacing(0);
    // Each entry is symbol, title and value, in the fixed order latency, accuracy, size, RAM.
    const QList<std::array<QString, 3>> cells{
        {QStringLiteral("speedometer"), QStringLiteral("Latency"), option.latency},
        {QStringLiteral("scope"), QStringLiteral("Accuracy"), option.accuracy},
        {QStringLiteral("externaldrive"), QStringLiteral("Model Size"), option.size},
        {QStringLiteral("memorychip"), QStringLiteral("Model RAM"), option.memory},
    };
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // A 1×22 rule with 8 pixels on each side goes before every cell but the first, so four
        // cells get three rules.
        if (i > 0) {
            grid->addSpacing(8);
            auto *rule = new Divider;
            rule->setFixedSize(1, 22);
            grid->addWidget(rule, 0, Qt::AlignVCenter);
            grid->addSpacing(8);
        }
        // Stretch 1 on every cell gives the four cells equal shares of the width left after the
        // rules.
        grid->addWidget(figureCell(cells[i][0], cells[i][1], cells[i][2]), 1);
    }
    stack->addLayout(grid);

    // The effect is parented to the card and installed before setState, which reaches it through
    // graphicsEffect().
    auto *shadow = new CachedDropShadowEffect(this);
    // The shadow is black with alpha int(0.24 * 255) = 61, blurred by 10 and moved 1 pixel down.
    shadow->setColor(QColor(0, 0, 0, int(0.24 * 255)));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
    // The default state is unselected, with no badge and a plain surface, so the badge starts
    // hidden and the shadow disabled.
    setState({});
}

QString ModelCardView::badgeText() const
{
    // Reads the stored state rather than the label, so it is empty whenever the state has no
    // badge.
    return m_state.badge ? m_state.badge->text : QString();
}

void ModelCardView::setState(const ModelCardState &state)
{
    m_state = state;
    setChecked(state.isSelected);
    // The icon is at full primary colour on the selected or running model's card, and otherwise
    // secondary at 90%.
    m_icon->setColor(state.isSelected || state.isRuntimeModel ? tokens::textPrimary()
                                                              : tokens::withOpacity(tokens::textSecondary(), 0.9));
    m_badge->setVisible(state.badge.has_value());
    if (state.badge) {
        m_badgeSymbol->setSystemName(state.badge->symbol);
        m_badgeText->setText(state.badge->text);
    }
    // Only a selected surface casts the shadow; a runtime-model or plain card is drawn without the
    // effect.
    graphicsEffect()->setEnabled(state.surface == ModelCardSurface::selected);
    update();
}

void ModelCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Plain-surface defaults, kept when the switch reaches ModelCardSurface::plain.
    qreal fill = 0.5;
    QColor stroke = tokens::withOpacity(tokens::hairline(), 0.65);
    qreal width = 0.8;
    switch (m_state.surface) {
    case ModelCardSurface::selected:
        fill = 0.68;
        stroke = tokens::whiteWithOpacity(0.3);
        width = 1.25;
        break;
    case ModelCardSurface::runtimeModel:
        fill = 0.58;
        stroke = tokens::whiteWithOpacity(0.2);
        width = 1;
        break;
    case ModelCardSurface::plain:
        break;
    }
    // Insetting by half the stroke width keeps the whole stroke inside the widget; a width of 1.25
    // insets 0.625 on every side.
    const QRectF frame = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const QPainterPath path = continuousRoundedRect(frame, 8);
    // The fill is the divider colour at the surface's opacity, and a press adds 0.1, capped at 1:
    // a selected card goes from 0.68 to 0.78.
    painter.fillPath(path, tokens::withOpacity(tokens::divider(), isDown() ? std::min(1.0, fill + 0.1) : fill));
    painter.setPen(QPen(stroke, width));
    painter.drawPath(path);
    // The focus ring is drawn last so it lies over the frame's stroke.
    if (focusring::isVisible(this)) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8));
    }
}

} // namespace quillmere
