/*
 * Puts a "Back" and a "Start calibration" button at the right end of a row and re-emits their
 * clicks as backRequested and startRequested; enabling the start button is left to whoever holds
 * startButton().
 */
#include "onboarding/GazeSetupFooter.h"

#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"

#include <QBoxLayout>

namespace quillmere {

GazeSetupFooter::GazeSetupFooter(QWidget *parent)
    : QWidget(parent)
{
    auto *buttons = new QHBoxLayout(this);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    // The leading stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    m_back = new OutlinedButton(QStringLiteral("Back"));
    connect(m_back, &QAbstractButton::clicked, this, &GazeSetupFooter::backRequested);
    buttons->addWidget(m_back);
    m_start = new PrimaryButton(QStringLiteral("Start calibration"), 20);
    m_start->setAlwaysEnabledLook(true);
    connect(m_start, &QAbstractButton::clicked, this, &GazeSetupFooter::startRequested);
    buttons->addWidget(m_start);
}

} // namespace quillmere
