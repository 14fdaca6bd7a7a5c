/*
 * Works out a calibration state for each display from the saved calibration at a path: a folder's
 * manifest.json, or a single model file. A folder compares each connected display with the
 * manifest entry of the same id by size and aspect ratio, and lists stored displays that are no
 * longer connected. A single file marks only one connected display as calibrated. The resulting
 * snapshot answers which connected displays still need a run, and formats states and calibration
 * times for display.
 */
#include "calibration/CalibrationStatus.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace quillmere {
namespace {

// Both sides within 2 px of the stored size count as the same screen, e.g. a stored 1920x1080
// against 1921x1079.
constexpr qint64 kSizeTolerance = 2;
// Otherwise the aspect ratios may differ by at most 0.5%, measured on cross products.
constexpr double kAspectTolerance = 0.005;
// Any side below 1 px, stored or current, never fits.
constexpr qint64 kMinimumSize = 1;

// All seven fields are required with their types; calibrated_at may be missing or null, but any
// other non-string value rejects the entry. Because decode rejects the whole manifest on one bad
// entry, a single malformed display empties the result.
std::optional<HomeCalibrationManifest::Display> decodeDisplay(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    HomeCalibrationManifest::Display display;
    const auto id = json::toString(object.value(QLatin1String("display_id")));
    const auto name = json::toString(object.value(QLatin1String("display_name")));
    const auto x = json::toInteger(object.value(QLatin1String("origin_x")));
    const auto y = json::toInteger(object.value(QLatin1String("origin_y")));
    const auto width = json::toInteger(object.value(QLatin1String("width_px")));
    const auto height = json::toInteger(object.value(QLatin1String("height_px")));
    const auto primary = json::toBool(object.value(QLatin1String("is_primary")));
    if (!id || !name || !x || !y || !width || !height || !primary)
        return std::nullopt;
    const QJsonValue at = object.value(QLatin1String("calibrated_at"));
    if (!at.isUndefined() && !at.isNull() && !at.isString())
        return std::nullopt;
    display.display_id = *id;
    display.display_name = *name;
    display.origin_x = *x;
    display.origin_y = *y;
    display.width_px = *width;
    display.height_px = *height;
    display.is_primary = *primary;
    if (at.isString())
        display.calibrated_at = at.toString();
    return display;
}

HomeCalibrationDisplayStatus connectedStatus(const CalibrationConnectedDisplay &display, const QString &state,
                                             std::optional<QString> calibratedAt = std::nullopt)
{
    HomeCalibrationDisplayStatus status;
    status.displayID = display.displayID;
    status.displayName = display.displayName;
    status.state = state;
    status.isPrimary = display.isPrimary;
    status.originX = display.originX;
    status.originY = display.originY;
    status.widthPx = display.widthPx;
    status.heightPx = display.heightPx;
    status.calibratedAt = std::move(calibratedAt);
    status.connected = true;
    return status;
}

// Gives every connected display the same state with no calibration time; used when there is no
// usable per-display data.
QList<HomeCalibrationDisplayStatus> allConnected(const QList<CalibrationConnectedDisplay> &connected, const char *state)
{
    QList<HomeCalibrationDisplayStatus> statuses;
    for (const CalibrationConnectedDisplay &display : connected)
        statuses << connectedStatus(display, QLatin1String(state));
    return statuses;
}

// The locale's long date with abbreviated month names and no weekday: Qt has no
// medium date style of its own.
QString mediumDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removes the four-letter weekday token together with the separators on one side of it. For
    // example, "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy" and then "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*|[^dMy]*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

std::optional<QString> modificationTimeText(const QString &path)
{
    struct stat status {
    };
    // A failed stat yields nothing; otherwise the whole seconds of the modification time are
    // written as an ISO date-time in UTC, dropping fractions.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec, Qt::UTC).toString(Qt::ISODate);
}

} // namespace

std::optional<HomeCalibrationManifest> HomeCalibrationManifest::decode(const QByteArray &bytes)
{
    // Fails on bytes that are not a JSON object, on a missing or non-array displays, on any bad
    // entry, or on a repeated display_id. An empty array gives a manifest with no displays.
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const QJsonValue displays = object->value(QLatin1String("displays"));
    if (!displays.isArray())
        return std::nullopt;
    HomeCalibrationManifest manifest;
    QSet<QString> ids;
    for (const QJsonValue &value : displays.toArray()) {
        auto display = decodeDisplay(value);
        // A second entry for one id leaves no way to tell which is right.
        if (!display || ids.contains(display->display_id))
            return std::nullopt;
        ids.insert(display->display_id);
        manifest.displays << *std::move(display);
    }
    return manifest;
}

QString HomeCalibrationDisplayStatus::id() const
{
    // State and connection are part of the id, so one display in two states gives two distinct
    // ids, e.g. "A-calibrated-true" and "A-disconnected-false".
    return displayID + QLatin1Char('-') + state + QLatin1Char('-') +
           (connected ? QLatin1String("true") : QLatin1String("false"));
}

QString calibrationStateLabel(const QString &state)
{
    static const QList<std::pair<QLatin1String, QString>> labels{
        {QLatin1String(calibration_state::kCalibrated), QStringLiteral("Calibrated")},
        {QLatin1String(calibration_state::kChanged), QStringLiteral("Layout changed")},
        {QLatin1String(calibration_state::kNeedsCalibration), QStringLiteral("Needs calibration")},
        {QLatin1String(calibration_state::kStatusUnavailable), QStringLiteral("Status unavailable")},
        {QLatin1String(calibration_state::kLegacyPrimaryOnly), QStringLiteral("Legacy primary only")},
        {QLatin1String(calibration_state::kDisconnected), QStringLiteral("Disconnected")},
    };
    for (const auto &[known, label] : labels) {
        if (state == known)
            return label;
    }
    // An unknown state is shown as its raw text.
    return state;
}

QString HomeCalibrationDisplayStatus::stateLabel() const
{
    return calibrationStateLabel(state);
}

std::optional<QString> HomeCalibrationDisplayStatus::calibratedAtText() const
{
    // Missing or empty gives nothing. A string that is not a plain date-time with seconds and Z or
    // an offset, such as one with fractional seconds, is shown unchanged.
    if (!calibratedAt || calibratedAt->isEmpty())
        return std::nullopt;
    // Qt's ISO parser also takes fractions and other forms: check the form first.
    static const QRegularExpression internetDateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!internetDateTime.match(*calibratedAt).hasMatch())
        return *calibratedAt;
    const QDateTime moment = QDateTime::fromString(*calibratedAt, Qt::ISODate);
    if (!moment.isValid())
        return *calibratedAt;
    const QLocale locale;
    // The date is taken after conversion to local time, so near midnight it can be a day off the
    // UTC date in the string.
    return locale.toString(moment.toLocalTime().date(), mediumDateFormat(locale));
}

QList<HomeCalibrationDisplayStatus> HomeCalibrationStatusSnapshot::connectedStatuses() const
{
    QList<HomeCalibrationDisplayStatus> result;
    std::copy_if(statuses.cbegin(), statuses.cend(), std::back_inserter(result),
                 [](const HomeCalibrationDisplayStatus &status) { return status.connected; });
    return result;
}

QStringList HomeCalibrationStatusSnapshot::displayIDsNeedingCalibration() const
{
    QStringList ids;
    for (const HomeCalibrationDisplayStatus &status : statuses) {
        // Only connected displays count. Needing calibration, a changed layout and the legacy
        // primary-only state all ask for a run; disconnected displays never do.
        if (status.connected && (status.state == QLatin1String(calibration_state::kNeedsCalibration) ||
                                 status.state == QLatin1String(calibration_state::kChanged) ||
                                 status.state == QLatin1String(calibration_state::kLegacyPrimaryOnly)))
            ids << status.displayID;
    }
    return ids;
}

bool HomeCalibrationStatusSnapshot::hasLegacyPrimaryOnlyDisplay() const
{
    return std::any_of(statuses.cbegin(), statuses.cend(), [](const HomeCalibrationDisplayStatus &status) {
        return status.connected && status.state == QLatin1String(calibration_state::kLegacyPrimaryOnly);
    });
}

bool calibrationSizeStillFits(qint64 storedWidth, qint64 storedHeight, qint64 width, qint64 height)
{
    if (storedWidth < kMinimumSize || storedHeight < kMinimumSize || width < kMinimumSize || height < kMinimumSize)
        return false;
    // Differences and products in double: stored sizes may be anything a 64-bit integer holds.
    const double w = double(storedWidth), h = double(storedHeight), W = double(width), H = double(height);
    if (std::abs(W - w) <= kSizeTolerance && std::abs(H - h) <= kSizeTolerance)
        return true;
    const double a = w * H, b = W * h;
    return std::abs(a - b) / std::max(std::abs(a), std::abs(b)) <= kAspectTolerance;
}

CalibrationStatusResult manifestDisplayStatuses(const QString &calibrationDirectory,
                                                const QList<CalibrationConnectedDisplay> &connected)
{
    // A folder whose manifest can't be read or decoded marks every connected display as status
    // unavailable, not as needing calibration.
    const auto bytes = fileio::readFile(QDir(calibrationDirectory).filePath(QStringLiteral("manifest.json")),
                                        fileio::kRuntimeStateFile);
    const auto manifest = bytes ? HomeCalibrationManifest::decode(*bytes) : std::nullopt;
    if (!manifest)
        return {allConnected(connected, calibration_state::kStatusUnavailable), true};

    CalibrationStatusResult result;
    QSet<QString> connectedIDs;
    for (const CalibrationConnectedDisplay &display : connected) {
        connectedIDs.insert(display.displayID);
        // Displays are matched by id only; size decides between calibrated and changed, and the
        // manifest's calibration time is kept either way.
        const auto stored = std::find_if(manifest->displays.cbegin(), manifest->displays.cend(),
                                         [&display](const HomeCalibrationManifest::Display &entry) {
                                             return entry.display_id == display.displayID;
                                         });
        // A connected display with no manifest entry needs calibration.
        if (stored == manifest->displays.cend()) {
            result.statuses << connectedStatus(display, QLatin1String(calibration_state::kNeedsCalibration));
            continue;
        }
        const bool fits =
            calibrationSizeStillFits(stored->width_px, stored->height_px, display.widthPx, display.heightPx);
        result.statuses << connectedStatus(
            display, QLatin1String(fits ? calibration_state::kCalibrated : calibration_state::kChanged),
            stored->calibrated_at);
    }
    // Stored displays with no connected match follow the connected ones as disconnected, with the
    // stored geometry and time.
    for (const HomeCalibrationManifest::Display &stored : manifest->displays) {
        if (connectedIDs.contains(stored.display_id))
            continue;
        HomeCalibrationDisplayStatus status;
        status.displayID = stored.display_id;
        status.displayName = stored.display_name;
        status.state = QLatin1String(calibration_state::kDisconnected);
        status.isPrimary = stored.is_primary;
        status.originX = stored.origin_x;
        status.originY = stored.origin_y;
        status.widthPx = stored.width_px;
        status.heightPx = stored.height_px;
        status.calibratedAt = stored.calibrated_at;
        status.connected = false;
        result.statuses << status;
    }
    return result;
}

CalibrationStatusResult legacyModelDisplayStatuses(const QString &modelFile,
                                                   const QList<CalibrationConnectedDisplay> &connected)
{
    CalibrationStatusResult result;
    // No connected displays gives no statuses.
    if (connected.isEmpty())
        return result;
    const auto time = modificationTimeText(modelFile);
    const auto flagged = std::find_if(connected.cbegin(), connected.cend(),
                                      [](const CalibrationConnectedDisplay &display) { return display.isPrimary; });
    // The flagged primary, or the first display if none is flagged. For [A, B(primary), C] this is
    // index 1, and only B gets the file's time.
    const qsizetype primary = flagged == connected.cend() ? 0 : std::distance(connected.cbegin(), flagged);
    for (qsizetype i = 0; i < connected.size(); ++i) {
        if (i == primary) {
            // A lone display is fully covered by the model; with more displays the primary is
            // marked legacy primary-only and the rest need calibration.
            const char *state =
                connected.size() == 1 ? calibration_state::kCalibrated : calibration_state::kLegacyPrimaryOnly;
            result.statuses << connectedStatus(connected[i], QLatin1String(state), time);
        } else {
            result.statuses << connectedStatus(connected[i], QLatin1String(calibration_state::kNeedsCalibration));
        }
    }
    return result;
}

HomeCalibrationStatusSnapshot loadCalibrationStatusSnapshot(const QString &calibrationPath,
                                                            const QList<CalibrationConnectedDisplay> &connected)
{
    HomeCalibrationStatusSnapshot snapshot;
    snapshot.connectedDisplays = connected;
    // The path is trimmed first; an empty or nonexistent path means no saved calibration and every
    // connected display needs one.
    const QString path = calibrationPath.trimmed();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        snapshot.statuses = allConnected(connected, calibration_state::kNeedsCalibration);
        snapshot.hasSavedCalibration = false;
        return snapshot;
    }
    const CalibrationStatusResult result =
        info.isDir() ? manifestDisplayStatuses(path, connected) : legacyModelDisplayStatuses(path, connected);
    snapshot.statuses = result.statuses;
    snapshot.hasSavedCalibration = result.hasSavedCalibration;
    return snapshot;
}

HomeCalibrationStatusSnapshot loadCalibrationStatusSnapshot(const QString &calibrationPath)
{
    // Takes the connected displays as they are at the time of the call.
    return loadCalibrationStatusSnapshot(calibrationPath, connectedCalibrationDisplays());
}

const HomeCalibrationStatusSnapshot &emptyCalibrationSnapshot()
{
    // Built once on first use: its connected displays are captured then and not refreshed, and its
    // statuses stay empty.
    static const HomeCalibrationStatusSnapshot snapshot = [] {
        HomeCalibrationStatusSnapshot empty;
        empty.connectedDisplays = connectedCalibrationDisplays();
        empty.hasSavedCalibration = false;
        return empty;
    }();
    return snapshot;
}

} // namespace quillmere
