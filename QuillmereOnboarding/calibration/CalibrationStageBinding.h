#pragma once

#include "services/AppState.h"

#include <QObject>
#include <QPointer>

namespace quillmere {

// Where a calibration card keeps its stage: in the routing state (the onboarding) or
// in a value of its own (the calibration-only window). Reading, writing and the change
// notification all go to that one place.
class CalibrationStageBinding : public QObject
{
    Q_OBJECT

public:
    // Follows AppState's calibrationStage.
    static CalibrationStageBinding *boundTo(AppState *state, QObject *parent = nullptr);
    // Holds its own stage, starting at `initial`.
    static CalibrationStageBinding *owned(const CalibrationStage &initial, QObject *parent = nullptr);

    CalibrationStage stage() const;
    void setStage(const CalibrationStage &stage);

signals:
    void stageChanged(const quillmere::CalibrationStage &stage);

private:
    explicit CalibrationStageBinding(QObject *parent);
    QPointer<AppState> m_state;
    CalibrationStage m_own;
};

} // namespace quillmere
