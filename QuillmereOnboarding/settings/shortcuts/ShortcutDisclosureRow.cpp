/*
 * Builds a clickable row that shows an optional symbol, a title over a description, a count and a
 * chevron, and tracks whether the part of the page it controls is open. The constructor lays the
 * children out in one horizontal line and makes every child pass mouse events through, so a press
 * anywhere lands on the row itself. setExpanded swaps the chevron and, for rows that announce
 * their state, the accessible value; the owner fills the count through setCountText. Painting
 * draws only a focus ring, and only while keyboard focus is shown.
 */
#include "settings/shortcuts/ShortcutDisclosureRow.h"

#include "components/AccessibleValue.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/SettingsIconView.h"
#include "components/TokenLabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quillmere {
namespace {

// Makes a label from the shared token factory that never takes mouse events and keeps its own
// colour.
QLabel *passiveLabel(const QString &text, const QFont &font, const QColor &color)
{
    QLabel *label = makeTokenLabel(text, font, color);
    // The row under it is the button; inside a button a label would take the button's
    // text colour instead of its own.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

} // namespace

ShortcutDisclosureRow::ShortcutDisclosureRow(const QString &symbol, const QString &title, const QString &description,
                                             bool descriptionOnOneLine, bool announcesState, QWidget *parent)
    : ClickableSurface(parent)
    , m_announcesState(announcesState)
{
    // Before anything makes the accessible interface, which is then kept.
    if (m_announcesState)
        setAccessibleValue(this, QStringLiteral("Collapsed"));
    // Assistive tools get the title alone as the name; the description and count are not part of
    // it.
    setAccessibleName(title);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowTightVerticalInset, tokens::kCardRowInset,
                             tokens::kCardRowTightVerticalInset);
    line->setSpacing(10);
    // Without a symbol no icon widget is added, so the text column starts right at the inset.
    if (!symbol.isEmpty()) {
        auto *icon = new SettingsIconView(symbol, tokens::textTertiary(), 16, SettingsIconStyle::glyph);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Kept so that title() can answer from the label.
    m_title = passiveLabel(title, tokens::rowLabelFont(), tokens::textPrimary());
    texts->addWidget(m_title);
    QLabel *detail =
        passiveLabel(description, tokens::rowDetailFont(), tokens::withOpacity(tokens::textSecondary(), 0.82));
    detail->setWordWrap(!descriptionOnOneLine);
    // A one-line description does not wrap, and the Ignored horizontal policy stops its text width
    // from widening the row, so a long description is cut off instead.
    if (descriptionOnOneLine)
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(detail);
    // Stretch 1 on the text column alone pushes the count and chevron to the trailing edge.
    line->addLayout(texts, 1);
    // Starts empty; the owner fills it through setCountText.
    m_count = passiveLabel(QString(), tokens::captionFont(), tokens::textTertiary());
    line->addWidget(m_count, 0, Qt::AlignVCenter);
    // A 10 pt glyph.
    m_chevron =
        new SettingsIconView(QStringLiteral("chevron.down"), tokens::textTertiary(), 13.5, SettingsIconStyle::glyph);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_chevron, 0, Qt::AlignVCenter);
}

void ShortcutDisclosureRow::setExpanded(bool expanded)
{
    // An unchanged state returns early, so the icon and accessible value are not set again.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    // Taken from chevronSymbol so the icon and that query always agree.
    m_chevron->setSystemName(chevronSymbol());
    // Rows built without announcesState never carry an accessible value.
    if (m_announcesState)
        setAccessibleValue(this, expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

QString ShortcutDisclosureRow::chevronSymbol() const
{
    // Down while collapsed, up while expanded; m_expanded starts false, which matches the
    // chevron.down the constructor draws.
    return m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

QString ShortcutDisclosureRow::countText() const
{
    return m_count->text();
}

void ShortcutDisclosureRow::setCountText(const QString &text)
{
    m_count->setText(text);
}

QString ShortcutDisclosureRow::title() const
{
    return m_title->text();
}

void ShortcutDisclosureRow::paintEvent(QPaintEvent *)
{
    // Plain: no chrome, only the keyboard focus.
    if (!focusring::isVisible(this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(focusRingPen());
    // Inset by 2 px on each side so the pen stays inside the widget: a 300 by 48 row gets a 296 by
    // 44 ring from (2, 2), with 6 px corners.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
}

} // namespace quillmere
