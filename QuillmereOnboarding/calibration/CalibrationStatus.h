#pragma once

#include "services/CalibrationConnectedDisplay.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmere {

// "manifest.json" of a saved calibration, as the runtime writes it.
struct HomeCalibrationManifest {
    struct Display {
        QString display_id;
        QString display_name;
        qint64 origin_x = 0;
        qint64 origin_y = 0;
        qint64 width_px = 0;
        qint64 height_px = 0;
        bool is_primary = false;
        std::optional<QString> calibrated_at;
    };
    QList<Display> displays;

    // Strict: a missing required key, a wrong JSON type, a number that is not an
    // integer or a display id named twice makes the whole manifest unreadable.
    static std::optional<HomeCalibrationManifest> decode(const QByteArray &bytes);
};

namespace calibration_state {
inline constexpr const char *kCalibrated = "calibrated";
inline constexpr const char *kChanged = "changed";
inline constexpr const char *kNeedsCalibration = "needs_calibration";
inline constexpr const char *kStatusUnavailable = "status_unavailable";
inline constexpr const char *kLegacyPrimaryOnly = "legacy_primary_only";
inline constexpr const char *kDisconnected = "disconnected";
} // namespace calibration_state

// Whether the saved calibration still fits one display.
struct HomeCalibrationDisplayStatus {
    QString displayID;
    QString displayName;
    QString state;
    bool isPrimary = false;
    qint64 originX = 0;
    qint64 originY = 0;
    qint64 widthPx = 0;
    qint64 heightPx = 0;
    std::optional<QString> calibratedAt;
    bool connected = false;

    // "<displayID>-<state>-<true|false>"
    QString id() const;
    QString stateLabel() const;
    // The stored date as a medium date in the local time zone when it is an internet
    // date-time without fractional seconds; any other text as it is; nothing when empty.
    std::optional<QString> calibratedAtText() const;

    friend bool operator==(const HomeCalibrationDisplayStatus &, const HomeCalibrationDisplayStatus &) = default;
};

struct HomeCalibrationStatusSnapshot {
    QList<HomeCalibrationDisplayStatus> statuses;
    QList<CalibrationConnectedDisplay> connectedDisplays;
    bool hasSavedCalibration = false;

    QList<HomeCalibrationDisplayStatus> connectedStatuses() const;
    // Connected displays that are "needs_calibration", "changed" or "legacy_primary_only".
    QStringList displayIDsNeedingCalibration() const;
    bool hasLegacyPrimaryOnlyDisplay() const;
};

struct CalibrationStatusResult {
    QList<HomeCalibrationDisplayStatus> statuses;
    bool hasSavedCalibration = true;
};

// The label shown for a state; an unknown state is shown as it is.
QString calibrationStateLabel(const QString &state);

// Size tolerance 2 per dimension, or the same aspect ratio within 0.005; any size
// below 1 on either side is a change.
bool calibrationSizeStillFits(qint64 storedWidth, qint64 storedHeight, qint64 width, qint64 height);

// The statuses for the calibration at `calibrationPath` (trimmed) and the displays
// connected now. Reads the file system on the caller's thread.
HomeCalibrationStatusSnapshot loadCalibrationStatusSnapshot(const QString &calibrationPath);
HomeCalibrationStatusSnapshot loadCalibrationStatusSnapshot(const QString &calibrationPath,
                                                            const QList<CalibrationConnectedDisplay> &connected);

CalibrationStatusResult manifestDisplayStatuses(const QString &calibrationDirectory,
                                                const QList<CalibrationConnectedDisplay> &connected);
CalibrationStatusResult legacyModelDisplayStatuses(const QString &modelFile,
                                                   const QList<CalibrationConnectedDisplay> &connected);

// No statuses, the displays connected when it was first asked for, no saved calibration.
const HomeCalibrationStatusSnapshot &emptyCalibrationSnapshot();

} // namespace quillmere
