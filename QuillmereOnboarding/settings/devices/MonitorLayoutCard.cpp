/*
 * Shows a caption from the product texts above a compact drawing of the sorted displays, marking
 * which are enabled and how many zones each has.
 */
#include "settings/devices/MonitorLayoutCard.h"

#include "components/DesignTokens.h"
#include "components/DisplayLayoutPreviewView.h"
#include "components/FittedLabel.h"
#include "platform/ProductTexts.h"
#include "settings/devices/DevicesPageParts.h"
#include "settings/devices/DevicesPageRules.h"

#include <QHash>
#include <QVBoxLayout>

namespace quillmere {

using namespace devicespage;

MonitorLayoutCard::MonitorLayoutCard(const DevicesPageState &state, QWidget *parent)
    : SettingsCardSurface(parent)
{
    auto *stack = cardStack(this, 5);
    stack->addWidget(oneLine(platform::productText(platform::ProductText::displaysMatchSettings), tokens::captionFont(),
                             tokens::textSecondary()));
    // The state keeps zone counts in a QMap, but the preview takes a QHash, so the entries are
    // copied across one by one.
    QHash<QString, int> zones;
    for (auto it = state.zoneCountsByDisplay.cbegin(); it != state.zoneCountsByDisplay.cend(); ++it)
        zones.insert(it.key(), it.value());
    // One display, or none, gets the smaller final value, 164; two or more get 220.
    auto *preview = new DisplayLayoutPreviewView(state.sortedDisplays, state.enabledDisplayIDs, zones, true,
                                                 DisplayLayoutPreviewStyle::compact,
                                                 state.sortedDisplays.size() < 2 ? 164.0 : 220.0);
    stack->addWidget(preview);
}

} // namespace quillmere
