/*
 * Builds the keep-models-ready row: a description with the On-Demand mode's name emphasised, and a
 * menu pill whose items are rebuilt each time the menu opens. setConfig keeps a copy of the
 * configuration and updates the pill's text and accessible value. buildMenu reads that stored copy
 * to place the checkmarks, so they match only the configuration last passed to setConfig. Choices
 * leave the row only as signals: automaticRetentionRequested, or idleTimeoutSelected with the
 * option's seconds.
 */
#include "settings/models/KeepModelsReadyRow.h"

#include "components/AccessibleValue.h"
#include "components/ClampedTextLabel.h"
#include "components/DesignTokens.h"
#include "platform/ProductTexts.h"
#include "platform/SystemSymbols.h"
#include "settings/models/MenuPillButton.h"
#include "settings/models/ModelsPageRow.h"
#include "settings/models/ModelsPageRules.h"

#include <QMenu>

namespace quillmere {

KeepModelsReadyRow::KeepModelsReadyRow(QWidget *parent)
    : SettingsCardSurface(parent)
{
    // The mode's name emphasised.
    const QString onDemand = QStringLiteral("On-Demand");
    const QString text = platform::productText(platform::ProductText::keepReadyDetail).arg(onDemand);
    QTextLayout::FormatRange emphasis;
    // The range is found after arg has filled in the name, so it covers the first occurrence of
    // the name in the finished text.
    emphasis.start = int(text.indexOf(onDemand));
    emphasis.length = int(onDemand.size());
    emphasis.format.setFontWeight(QFont::DemiBold);
    emphasis.format.setForeground(tokens::textSecondary());
    m_description = modelspage::rowDescriptionLabel();
    m_description->setText(text, {emphasis});
    // The pill starts with empty text and shows a chevron; setConfig supplies its text.
    m_menu = new MenuPillButton(QString(), true, kMenuWidth);
    m_menu->setAccessibleName(QStringLiteral("Keep models ready"));
    auto *items = new QMenu(m_menu);
    // Building on aboutToShow keeps the checkmarks current, and also the automatic item's text,
    // which reads this machine's memory each time.
    connect(items, &QMenu::aboutToShow, this, [this, items] { buildMenu(items); });
    m_menu->setMenu(items);
    modelspage::fillConfigurationRow(this, QStringLiteral("memorychip.fill"), QStringLiteral("Keep models ready"),
                                     m_description, m_menu);
}

void KeepModelsReadyRow::setConfig(const QuillmereAppConfig &config)
{
    m_config = config;
    // For example, policy "auto" with 120 seconds shows "Automatic (2 min)", manual 300 shows "5
    // minutes", and manual 90 shows "Custom".
    m_menu->setText(idleTimeoutLabel(config.whisper_idle_timeout_seconds, config.whisper_retention_policy));
    // The accessible value always gives the raw seconds, such as "120 seconds", whatever the
    // visible label says.
    setAccessibleValue(m_menu,
                       QString::asprintf("%lld seconds", static_cast<long long>(config.whisper_idle_timeout_seconds)));
}

void KeepModelsReadyRow::buildMenu(QMenu *menu)
{
    // Clearing first drops the actions of the previous opening, so the items do not pile up on
    // each show.
    menu->clear();
    const QIcon check = platform::SystemSymbols::icon(QStringLiteral("checkmark"), tokens::textPrimary());
    QAction *automatic = menu->addAction(automaticRetentionItemText());
    // The automatic item is checked only under the "auto" policy. A timeout item is checked only
    // under "manual" with equal seconds, so a custom 90 checks nothing.
    if (isAutomaticRetentionChecked(m_config))
        automatic->setIcon(check);
    connect(automatic, &QAction::triggered, this, [this] { emit automaticRetentionRequested(); });
    menu->addSeparator();
    for (const IdleTimeoutOption &option : idleTimeoutOptions()) {
        QAction *item = menu->addAction(option.label);
        if (isIdleTimeoutChecked(m_config, option))
            item->setIcon(check);
        // The seconds are copied into the lambda, so each action emits its own option's value.
        const qint64 seconds = option.value;
        connect(item, &QAction::triggered, this, [this, seconds] { emit idleTimeoutSelected(seconds); });
    }
}

} // namespace quillmere
