/*
 * Builds the acceleration settings row. When the best model is selected it shows a pill menu of
 * backend options; otherwise it shows a disabled "Off" pill, and the description changes to match.
 * setConfig records the chosen backend and picks which pill is visible. The menu is rebuilt from
 * backendOptions each time it opens, and a pick is reported through backendSelected.
 */
#include "settings/models/AccelerationRow.h"

#include "components/ClampedTextLabel.h"
#include "components/DesignTokens.h"
#include "platform/ProductTexts.h"
#include "platform/SystemSymbols.h"
#include "settings/models/MenuPillButton.h"
#include "settings/models/ModelsPageRow.h"

#include <QHBoxLayout>
#include <QMenu>

namespace quillmere {

AccelerationRow::AccelerationRow(QWidget *parent)
    : SettingsCardSurface(parent)
{
    m_description = modelspage::rowDescriptionLabel();
    auto *control = new QWidget;
    auto *controlStack = new QHBoxLayout(control);
    controlStack->setContentsMargins(0, 0, 0, 0);
    m_menu = new MenuPillButton(QString(), true, kControlWidth);
    m_menu->setAccessibleName(QStringLiteral("Acceleration"));
    auto *items = new QMenu(m_menu);
    // Building the menu as it opens lets the checkmark follow the latest setConfig without
    // rebuilding on every change.
    connect(items, &QMenu::aboutToShow, this, [this, items] { buildMenu(items); });
    m_menu->setMenu(items);
    m_offPill = new MenuPillButton(QStringLiteral("Off"), false, kControlWidth);
    m_offPill->setEnabled(false);
    m_offPill->setAccessibleName(QStringLiteral("Acceleration Off for Balanced"));
    controlStack->addWidget(m_menu);
    controlStack->addWidget(m_offPill);
    modelspage::fillConfigurationRow(this, QStringLiteral("bolt.horizontal.circle.fill"),
                                     QStringLiteral("Acceleration"), m_description, control);
}

void AccelerationRow::setConfig(const QuillmereAppConfig &config, bool bestModelSelected)
{
    m_selected = selectedBackendOption(config);
    m_menu->setVisible(bestModelSelected);
    m_offPill->setVisible(!bestModelSelected);
    // The pill's text is set even while it is hidden, so it is already current when the best model
    // is selected again.
    m_menu->setText(m_selected.label);
    m_description->setText(bestModelSelected ? platform::productText(platform::ProductText::accelerationDetail)
                                             : QStringLiteral("Available with Best."));
}

void AccelerationRow::buildMenu(QMenu *menu)
{
    // Clearing first keeps one item per option across repeated openings.
    menu->clear();
    for (const BackendOption &option : backendOptions()) {
        QAction *item = menu->addAction(backendMenuItemText(option));
        if (option == m_selected)
            item->setIcon(platform::SystemSymbols::icon(QStringLiteral("checkmark"), tokens::textPrimary()));
        // The value is copied into the lambda, so the connection does not refer to the loop's
        // option once the loop ends.
        const QString value = option.value;
        connect(item, &QAction::triggered, this, [this, value] { emit backendSelected(value); });
    }
}

} // namespace quillmere
