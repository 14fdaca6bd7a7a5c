/*
 * Keeps a calibration card's stage either in AppState or in a value of its own. Reads, writes and
 * the stageChanged signal all go to whichever one the factory chose.
 */
#include "calibration/CalibrationStageBinding.h"

namespace quillmere {

CalibrationStageBinding::CalibrationStageBinding(QObject *parent)
    : QObject(parent)
{
}

CalibrationStageBinding *CalibrationStageBinding::boundTo(AppState *state, QObject *parent)
{
    auto *binding = new CalibrationStageBinding(parent);
    binding->m_state = state;
    // AppState's own change signal is forwarded as this binding's stageChanged, so a listener sees
    // changes made by anyone through AppState.
    if (state)
        connect(state, &AppState::calibrationStageChanged, binding, &CalibrationStageBinding::stageChanged);
    return binding;
}

CalibrationStageBinding *CalibrationStageBinding::owned(const CalibrationStage &initial, QObject *parent)
{
    auto *binding = new CalibrationStageBinding(parent);
    binding->m_own = initial;
    return binding;
}

CalibrationStage CalibrationStageBinding::stage() const
{
    // Once the AppState is destroyed the QPointer reads null and the binding falls back to m_own.
    if (m_state)
        return m_state->calibrationStage();
    return m_own;
}

void CalibrationStageBinding::setStage(const CalibrationStage &stage)
{
    if (m_state) {
        // No signal here: AppState's change notification reaches listeners through the connection
        // made in boundTo.
        m_state->setCalibrationStage(stage);
        return;
    }
    // Setting an unchanged stage emits nothing.
    if (m_own == stage)
        return;
    m_own = stage;
    emit stageChanged(stage);
}

} // namespace quillmere
