#pragma once

#include "services/CalibrationConnectedDisplay.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// Expected length of a calibration of `displays` displays, in seconds: 42 below two
// displays, else 10·n + 34·(n − 1) + 42.
double calibrationDurationEstimate(int displays);

// The duration shown before a run: "under 1 min", "about 1.5 min", "about 3 min", ...
QString estimatedCalibrationDurationText(int displays);

// The packaged runtime's executable, "Quillmere" next to an interpreter that lies
// directly in the Contents/MacOS folder of an ".app" bundle, when it is an executable
// file; nothing otherwise (the runtime then runs as a child process).
std::optional<QString> runtimeAppExecutable(const QString &pythonPath);

// Whether the calibration model at `path` was written for a run that started at
// `runStart`: a model file that is not empty, or a calibration folder whose
// manifest.json is not empty, modified at or after `runStart` minus 2 seconds. A folder
// counts only through its manifest: a folder made at the start of a run is not a model.
// Any file-system error counts as not written.
bool calibrationModelWrittenSince(const QString &path, const QDateTime &runStart);

// Whether the application was started with "--audit-calibration": the calibration
// then only audits. Tests steer it with setApplicationArgumentsForTesting.
bool auditCalibrationRequested();
// The arguments auditCalibrationRequested searches in place of the application's own
// (nothing: the application's own). Returns the arguments it replaces.
std::optional<QStringList> setApplicationArgumentsForTesting(std::optional<QStringList> arguments);

// The connected displays as the runtime reads them: one object of seven keys each.
QJsonArray connectedDisplaysJson(const QList<CalibrationConnectedDisplay> &displays);

// The camera name a launch carries: the given one trimmed, else the configured one
// trimmed, else none.
std::optional<QString> resolvedLaunchCameraName(const QString &given, const QString &configured);

// How long a run may take in all before it counts as stalled, for a run expected to
// take `totalSecs`: that plus a quarter of it (at least 30 s), and never under 90 s.
double overallStallLimit(double totalSecs);

// Creates the shared runtime folder when missing and an empty "onboarding_complete"
// in it, replacing any earlier one. Failures are ignored: only the marker's presence counts.
void markOnboardingComplete();

} // namespace quillmere
