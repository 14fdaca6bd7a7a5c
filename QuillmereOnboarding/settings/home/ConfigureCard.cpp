/*
 * Builds the Configure card with two rows, mode and activation, stacked in a divided card. Each
 * row has an icon, a title over a fitted hint label, and a segmented selector on the right. A
 * click on either selector goes out as modeChosen or activationChosen with the option's value, and
 * the card writes nothing itself. The page saves the choice and later calls setMode or
 * setActivation with the stored value and a fresh hint.
 */
#include "settings/home/ConfigureCard.h"

#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSection.h"
#include "components/TokenLabel.h"
#include "settings/home/HomeCardText.h"
#include "settings/home/HomePageRules.h"
#include "settings/home/SegmentedSelector.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// Icon, title over hint, then the selector at the end.
QWidget *configureRow(const QString &symbol, const QString &title, FittedLabel *hint, QWidget *selector)
{
    auto *row = new QWidget;
    row->setMinimumHeight(50);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(tokens::kCardRowInset, 6, tokens::kCardRowInset, 6);
    line->setSpacing(0);
    line->addWidget(new SettingsIconView(symbol, tokens::textSecondary(), 16, SettingsIconStyle::glyph));
    line->addSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary()));
    texts->addWidget(hint);
    // Stretch 1 gives the text column all leftover width, so a long hint shrinks or is cut while
    // the selector keeps the fixed width it was built with.
    line->addLayout(texts, 1);
    line->addSpacing(2);
    line->addWidget(selector, 0, Qt::AlignVCenter | Qt::AlignRight);
    return row;
}

} // namespace

ConfigureCard::ConfigureCard(QWidget *parent)
    : QWidget(parent)
{
    // The hints quote the send phrase, which may be long: one line that shrinks, then is cut.
    m_modeHint = homepage::fittedText(tokens::rowDetailFont(), tokens::textTertiary(), 0.92);
    m_activationHint = homepage::fittedText(tokens::rowDetailFont(), tokens::textTertiary(), 0.92);
    m_modeSelector = new SegmentedSelector(modeOptions(), kSelectorWidth, kControlHeight);
    m_activationSelector = new SegmentedSelector(activationOptions(), kSelectorWidth, kControlHeight);
    // Both signals pass on the clicked option's value unchanged; whoever listens decides whether
    // it is stored.
    connect(m_modeSelector, &SegmentedSelector::optionClicked, this, &ConfigureCard::modeChosen);
    connect(m_activationSelector, &SegmentedSelector::optionClicked, this, &ConfigureCard::activationChosen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        dividedCard({configureRow(QStringLiteral("sparkles"), QStringLiteral("Mode"), m_modeHint, m_modeSelector),
                     configureRow(QStringLiteral("bolt.fill"), QStringLiteral("Activation"), m_activationHint,
                                  m_activationSelector)}));
}

void ConfigureCard::setMode(const QString &value, const QString &hint)
{
    // Hint and selection come from the same stored configuration in one call, so the row never
    // shows a hint for another option.
    m_modeHint->setText(hint);
    m_modeSelector->setSelectedValue(value);
}

void ConfigureCard::setActivation(const QString &value, const QString &hint)
{
    m_activationHint->setText(hint);
    m_activationSelector->setSelectedValue(value);
}

} // namespace quillmere
