/*
 * Draws one faint rounded row per disconnected status, in the order the state lists them, each
 * with a dot tinted by its calibration state, the display name and the disconnected status text.
 */
#include "settings/devices/DisconnectedMonitorsCard.h"

#include "components/DesignTokens.h"
#include "components/RoundedBackdrop.h"
#include "components/StatusDot.h"
#include "components/TokenLabel.h"
#include "settings/devices/CalibrationStatusTint.h"
#include "settings/devices/DevicesPageParts.h"
#include "settings/devices/DevicesPageRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

using namespace devicespage;

DisconnectedMonitorsCard::DisconnectedMonitorsCard(const DevicesPageState &state, QWidget *parent)
    : SettingsCardSurface(parent)
{
    auto *stack = cardStack(this, 8);
    for (const HomeCalibrationDisplayStatus &status : state.disconnectedStatuses) {
        // The row has a transparent border of width 0, so only the faint fill marks it.
        auto *row = new RoundedBackdrop(10, tokens::whiteWithOpacity(0.03), Qt::transparent, 0);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(8);
        line->addWidget(statusDot(stateTint(status.state)), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTokenLabel(status.displayName, tokens::rowLabelFont(), tokens::textPrimary()));
        QLabel *detail =
            makeTokenLabel(disconnectedStatusText(status), tokens::rowDetailFont(), tokens::textTertiary());
        // This object name is how DevicesPageView::disconnectedTexts finds these labels, so both
        // must stay the same.
        detail->setObjectName(QStringLiteral("disconnected"));
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        stack->addWidget(row);
    }
}

} // namespace quillmere
