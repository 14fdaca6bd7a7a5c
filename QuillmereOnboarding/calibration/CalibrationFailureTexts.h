#pragma once

#include <QString>
#include <QStringList>

namespace quillmere {

// What a calibration failure is about, read from its message: a fullscreen problem, a
// camera that cannot see the eyes, or anything else.
enum class CalibrationFailureKind { fullscreen, eyeTracking, general };

// "fullscreen" first, then "track your eyes", ignoring case.
CalibrationFailureKind calibrationFailureKind(const QString &message);

// The failure panel's words for each kind; the message itself is never shown.
QString failureIcon(CalibrationFailureKind kind);
QString failureEyebrow(CalibrationFailureKind kind);
QString failureTitle(CalibrationFailureKind kind);
QString failureSubtitle(CalibrationFailureKind kind);
QString failureTipsHeader(CalibrationFailureKind kind);
QStringList failureTips(CalibrationFailureKind kind);
QString failureClosingLine(CalibrationFailureKind kind);

} // namespace quillmere
