/*
 * Builds the speaking card from two recorder rows made by the shared ShortcutRecorderRows. Each
 * row is described by a field ID, a title and detail, a recorder kind and tooltip placement, a
 * function that reads its display text from a QuillmereShortcutConfig, and one that resets it in
 * ShortcutsPageModel.
 */
#include "settings/shortcuts/SpeakingShortcutsCard.h"

#include "components/Divider.h"
#include "settings/shortcuts/ShortcutRecorderRows.h"

#include <QBoxLayout>

namespace quillmere {

using namespace shortcutspage;

SpeakingShortcutsCard::SpeakingShortcutsCard(ShortcutRecorderRows &rows, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *stack = stackWithoutSpacing(this);
    // rows.add returns the row widget for the stack to hold. The hold row reads on_demand_hold and
    // resets through resetOnDemandHold; its tooltip opens below, while the toggle row's opens
    // above.
    stack->addWidget(
        rows.add({QLatin1String(ShortcutsPageModel::kOnDemandHoldFieldID), QStringLiteral("Hold to speak"),
                  QStringLiteral("Hold to record, then release to stop."), HotkeyRecorderKind::hold,
                  HotkeyTooltipPlacement::below,
                  [](const QuillmereShortcutConfig &s) { return holdShortcutDisplayText(s.on_demand_hold); },
                  [](ShortcutsPageModel &model) { model.resetOnDemandHold(); }}));
    stack->addWidget(new Divider(rowDividerColor()));
    stack->addWidget(
        rows.add({QLatin1String(ShortcutsPageModel::kOnDemandToggleFieldID), QStringLiteral("Tap to start or stop"),
                  QStringLiteral("Press once to start and again to stop."), HotkeyRecorderKind::toggle,
                  HotkeyTooltipPlacement::above,
                  [](const QuillmereShortcutConfig &s) { return toggleShortcutDisplayText(s.on_demand_toggle); },
                  [](ShortcutsPageModel &model) { model.resetOnDemandToggle(); }}));
}

} // namespace quillmere
