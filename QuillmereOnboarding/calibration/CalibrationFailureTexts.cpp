/*
 * Sorts a calibration failure message into one of three kinds and supplies the failure panel's
 * fixed wording for each kind. calibrationFailureKind runs first on the raw message, and every
 * other function takes only the kind it returns, so the panel's text never depends on the message
 * beyond that choice. Icon, eyebrow and tips header set fullscreen apart from the other two kinds.
 * Title, subtitle and tips give each kind its own text, and the closing line sets general apart.
 */
#include "calibration/CalibrationFailureTexts.h"

namespace quillmere {

CalibrationFailureKind calibrationFailureKind(const QString &message)
{
    // Lower-casing once lets both checks below ignore case, so "Not in FullScreen" still counts as
    // fullscreen.
    const QString lower = message.toLower();
    // This test runs before the eye phrase, so a message containing both phrases is a fullscreen
    // failure.
    if (lower.contains(QLatin1String("fullscreen")))
        return CalibrationFailureKind::fullscreen;
    if (lower.contains(QLatin1String("track your eyes")))
        return CalibrationFailureKind::eyeTracking;
    return CalibrationFailureKind::general;
}

QString failureIcon(CalibrationFailureKind kind)
{
    // Fullscreen gets its own icon name; eye-tracking and general failures share the other one.
    return kind == CalibrationFailureKind::fullscreen ? QStringLiteral("macwindow.on.rectangle")
                                                      : QStringLiteral("viewfinder.circle.fill");
}

QString failureEyebrow(CalibrationFailureKind kind)
{
    return kind == CalibrationFailureKind::fullscreen ? QStringLiteral("CALIBRATION HELP")
                                                      : QStringLiteral("CAMERA CHECK");
}

QString failureTitle(CalibrationFailureKind kind)
{
    switch (kind) {
    case CalibrationFailureKind::fullscreen:
        return QStringLiteral("We couldn\u2019t open calibration");
    case CalibrationFailureKind::eyeTracking:
        return QStringLiteral("We need a clearer view");
    case CalibrationFailureKind::general:
        // General leaves the switch and shares the fallback text below with any value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("Let\u2019s try calibration again");
}

QString failureSubtitle(CalibrationFailureKind kind)
{
    switch (kind) {
    case CalibrationFailureKind::fullscreen:
        return QStringLiteral("Calibration needs to run in fullscreen so we can guide you clearly.");
    case CalibrationFailureKind::eyeTracking:
        return QStringLiteral("Calibration works best when your eyes are clearly visible to the camera.");
    case CalibrationFailureKind::general:
        break;
    }
    return QStringLiteral("A quick reset should get calibration moving again.");
}

QString failureTipsHeader(CalibrationFailureKind kind)
{
    return kind == CalibrationFailureKind::fullscreen ? QStringLiteral("What to check") : QStringLiteral("What to do");
}

QStringList failureTips(CalibrationFailureKind kind)
{
    switch (kind) {
    case CalibrationFailureKind::fullscreen:
        return {QStringLiteral("Make sure Quillmere is visible on screen"),
                QStringLiteral("Close other fullscreen apps or overlays"), QStringLiteral("Try calibration again")};
    case CalibrationFailureKind::eyeTracking:
        return {QStringLiteral("Look directly at the camera"), QStringLiteral("Use a well-lit space"),
                QStringLiteral("Remove sunglasses or anything blocking your eyes"),
                QStringLiteral("Close other apps that may be using the camera")};
    case CalibrationFailureKind::general:
        break;
    }
    // These are the general tips, also returned for any value the switch does not match.
    return {QStringLiteral("Make sure Quillmere stays open"),
            QStringLiteral("Close any other app that may be using the camera"),
            QStringLiteral("Try calibration again")};
}

QString failureClosingLine(CalibrationFailureKind kind)
{
    // Only the general kind promises that a fresh attempt fixes things; the other two kinds ask
    // the user to act first.
    return kind == CalibrationFailureKind::general ? QStringLiteral("A fresh calibration attempt usually fixes this.")
                                                   : QStringLiteral("Once you\u2019re ready, try calibration again.");
}

} // namespace quillmere
