/*
 * Standalone helpers used around a calibration run: duration estimates and their wording, finding
 * the packaged runtime executable, checking that a run wrote its model, reading the audit flag,
 * encoding displays as JSON, writing the onboarding marker, picking a camera name and the stall
 * limit. The only shared state is the argument override: setApplicationArgumentsForTesting swaps
 * it, and auditCalibrationRequested reads it on each call.
 */
#include "calibration/CalibrationHelpers.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <utility>

namespace quillmere {

double calibrationDurationEstimate(int displays)
{
    if (displays < 2)
        return 42.0;
    // For example, 3 displays give 30 + 68 + 42 = 140 s.
    return 10.0 * displays + 34.0 * (displays - 1) + 42.0;
}

QString estimatedCalibrationDurationText(int displays)
{
    if (displays < 2)
        return QStringLiteral("under 1 min");
    if (displays == 2)
        return QStringLiteral("about 1.5 min");
    // Whole half minutes, at least two of them.
    const double halfMinutes = std::max(2.0, std::round(calibrationDurationEstimate(displays) / 30.0));
    const double minutes = halfMinutes / 2.0;
    // Whole minutes print without a decimal; anything else prints with one.
    if (std::abs(minutes - std::round(minutes)) < 0.01)
        return QStringLiteral("about %1 min").arg(qint64(std::round(minutes)));
    return QString::asprintf("about %.1f min", minutes);
}

std::optional<QString> runtimeAppExecutable(const QString &pythonPath)
{
    // Walks up three levels (the interpreter's folder, its parent, its grandparent), and each name
    // is checked below.
    const QString macOSFolder = QFileInfo(pythonPath).path();
    const QString contentsFolder = QFileInfo(macOSFolder).path();
    const QString bundleFolder = QFileInfo(contentsFolder).path();
    if (QFileInfo(macOSFolder).fileName() != QLatin1String("MacOS") ||
        QFileInfo(contentsFolder).fileName() != QLatin1String("Contents") ||
        QFileInfo(bundleFolder).suffix() != QLatin1String("app")) {
        return std::nullopt;
    }
    const QString candidate = QDir(macOSFolder).filePath(QStringLiteral("Quillmere"));
    // A folder with the execute bit is not a program.
    if (!QFileInfo(candidate).isFile() || ::access(QFile::encodeName(candidate).constData(), X_OK) != 0)
        return std::nullopt;
    return candidate;
}

bool calibrationModelWrittenSince(const QString &path, const QDateTime &runStart)
{
    if (path.isEmpty())
        return false;
    QFileInfo model(path);
    // A folder is judged only by the manifest.json inside it, never by its own timestamp.
    if (model.isDir())
        model = QFileInfo(QDir(path).filePath(QStringLiteral("manifest.json")));
    if (!model.exists() || model.isDir() || model.size() < 1)
        return false;
    const QDateTime modified = model.lastModified().toUTC();
    if (!modified.isValid())
        return false;
    // A model stamped up to 2 s before runStart still counts as written by this run.
    return modified >= runStart.addMSecs(-2000);
}

namespace {

std::optional<QStringList> &argumentsOverride()
{
    // This function-local static is created on first use and is shared by the two functions below.
    static std::optional<QStringList> arguments;
    return arguments;
}

} // namespace

bool auditCalibrationRequested()
{
    // Without an override, the live application arguments are read on every call.
    const QStringList arguments = argumentsOverride().value_or(QCoreApplication::arguments());
    return arguments.contains(QStringLiteral("--audit-calibration"));
}

std::optional<QStringList> setApplicationArgumentsForTesting(std::optional<QStringList> arguments)
{
    // The previous override is handed back so a test can restore it afterwards.
    return std::exchange(argumentsOverride(), std::move(arguments));
}

QJsonArray connectedDisplaysJson(const QList<CalibrationConnectedDisplay> &displays)
{
    QJsonArray array;
    for (const CalibrationConnectedDisplay &display : displays) {
        array.append(QJsonObject{
            {QStringLiteral("display_id"), display.displayID},
            {QStringLiteral("display_name"), display.displayName},
            {QStringLiteral("height_px"), display.heightPx},
            {QStringLiteral("is_primary"), display.isPrimary},
            {QStringLiteral("origin_x"), display.originX},
            {QStringLiteral("origin_y"), display.originY},
            {QStringLiteral("width_px"), display.widthPx},
        });
    }
    return array;
}

void markOnboardingComplete()
{
    // The folder is made first so the atomic write has a directory to land in.
    fileio::ensureDirectory(paths::runtimeCacheDirectory());
    // Writes an empty marker with owner-only permissions 0600.
    fileio::writeFileAtomically(paths::onboardingCompleteMarkerFileURL(), QByteArray(), mode_t(0600));
}

std::optional<QString> resolvedLaunchCameraName(const QString &given, const QString &configured)
{
    // The given name wins once trimmed. For example, a given "  " with a configured " Cam " yields
    // "Cam".
    for (const QString &name : {given.trimmed(), configured.trimmed()}) {
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

double overallStallLimit(double totalSecs)
{
    // For example, 140 s expected gives 140 + max(35, 30) = 175. An expected 40 s gives 40 + 30 =
    // 70, which is raised to 90.
    return std::max(90.0, totalSecs + std::max(0.25 * totalSecs, 30.0));
}

} // namespace quillmere
