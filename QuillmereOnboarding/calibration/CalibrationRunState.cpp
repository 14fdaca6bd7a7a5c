/*
 * Small helpers over a run's state: which phases are terminal, the distant-past starting time,
 * display and improvement labels shown on screen, and the run's telemetry properties.
 */
#include "calibration/CalibrationRunState.h"

#include <algorithm>

namespace quillmere {

bool isTerminalPhase(CalibrationPhase phase)
{
    return phase == CalibrationPhase::complete || phase == CalibrationPhase::error ||
           phase == CalibrationPhase::cancelled;
}

QDateTime calibrationDistantPast()
{
    // Built once and reused. Midnight UTC of year 1 comes before any real clock reading, so times
    // measured from it are huge.
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

QString currentDisplayLabel(const CalibrationRunState &state)
{
    const QString name = state.currentDisplayName.trimmed();
    // An index below 1 shows as 1. Example: index 0 of 3 named "Left" gives "1/3 · Left"; with no
    // name, just "1/3".
    const int index = std::max(state.currentDisplayIndex, 1);
    const int count = state.currentDisplayCount;
    if (count >= 2) {
        const QString position = QStringLiteral("%1/%2").arg(index).arg(count);
        return name.isEmpty() ? position : position + QStringLiteral(" \u00B7 ") + name;
    }
    // With fewer than two displays only the trimmed name shows, which may be empty.
    return name;
}

QString refinementProgressLabel(const CalibrationRunState &state)
{
    const QString label = currentDisplayLabel(state).trimmed();
    // Both counts must be positive. Example: step 1 of 2 on "1/3 · Left" gives "Improvement 1 of 2
    // · 1/3 · Left"; otherwise just the display label.
    if (state.refinementStep > 0 && state.refinementTotalSteps > 0) {
        QString text = QStringLiteral("Improvement %1 of %2").arg(state.refinementStep).arg(state.refinementTotalSteps);
        if (!label.isEmpty())
            text += QStringLiteral(" \u00B7 ") + label;
        return text;
    }
    return label;
}

QVariantMap calibrationTelemetryProperties(const CalibrationRunState &state)
{
    // `bridge_pass_required` is true whenever more than one display is connected, whether or not
    // all of them are targeted.
    return {
        {QStringLiteral("display_count_connected"), state.displayCountConnected},
        {QStringLiteral("display_count_targeted"), state.displayCountTargeted},
        {QStringLiteral("session_scope"), rawValue(state.sessionScope)},
        {QStringLiteral("legacy_upgrade"), state.legacyUpgrade},
        {QStringLiteral("bridge_pass_required"), state.displayCountConnected > 1},
    };
}

} // namespace quillmere
