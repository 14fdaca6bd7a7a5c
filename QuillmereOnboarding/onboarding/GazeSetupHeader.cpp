/*
 * Builds the step's heading row: a medium logo kept out of the accessibility tree and centred
 * vertically, beside a column with a 24-point title over a 13-point subtitle in the secondary text
 * colour.
 */
#include "onboarding/GazeSetupHeader.h"

#include "components/AccessibleValue.h"
#include "components/DesignTokens.h"
#include "components/LogoView.h"
#include "components/TokenLabel.h"

#include <QBoxLayout>
#include <QLabel>

namespace quillmere {

GazeSetupHeader::GazeSetupHeader(QWidget *parent)
    : QWidget(parent)
{
    auto *header = new QHBoxLayout(this);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(11);
    auto *logo = new LogoView(LogoSize::md, 0, 0.09140625);
    hideFromAccessibility(logo);
    header->addWidget(logo, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(makeTokenLabel(QStringLiteral("Set up gaze control"), tokens::systemFont(24, QFont::DemiBold),
                                     tokens::textPrimary()));
    titles->addWidget(makeTokenLabel(QStringLiteral("Choose the camera and monitors Quillmere should calibrate."),
                                     tokens::systemFont(13, QFont::Normal), tokens::textSecondary()));
    // Stretch 1 gives the title column all the width the logo leaves; the logo keeps its own size.
    header->addLayout(titles, 1);
}

} // namespace quillmere
