/*
 * Makes a private temporary folder for the preview's calibration fixture and writes the data the
 * preview reads from it. preparePreviewFixtureFolder runs first and reports whether the folder may
 * be used. Only then does the caller write the manifest into it. The timestamp and the zone
 * overrides are plain values passed on to the manifest and to the configuration.
 */
#include "app/ShellGeometryPreviewFixture.h"

#include "runtime_files/FileIO.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::preview {
namespace {

// An empty variable counts as unset, so the search moves on to the next one.
QString temporaryBase()
{
    for (const char *name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QDir::tempPath();
}

// lstat is used rather than stat, so a link to a folder fails the check even when its target
// belongs to this user.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st {
    };
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// nftw calls this depth-first, so a folder's entries are gone before the folder itself. Errors are
// ignored, and returning 0 lets the walk go on.
int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    ::remove(path);
    return 0;
}

// Removes a file, a link (not its target) or a folder tree, never following links.
void removeWithoutFollowing(const QByteArray &path)
{
    struct stat st {
    };
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

QJsonObject displayRecord(const CalibrationConnectedDisplay &display, const QString &now)
{
    return QJsonObject{
        {QStringLiteral("display_id"), display.displayID}, {QStringLiteral("display_name"), display.displayName},
        {QStringLiteral("origin_x"), display.originX},     {QStringLiteral("origin_y"), display.originY},
        {QStringLiteral("width_px"), display.widthPx},     {QStringLiteral("height_px"), display.heightPx},
        {QStringLiteral("is_primary"), display.isPrimary}, {QStringLiteral("calibrated_at"), now},
    };
}

} // namespace

FixtureFolder preparePreviewFixtureFolder()
{
    const QString parent = QDir(temporaryBase()).absoluteFilePath(QStringLiteral("quillmere-preview"));
    FixtureFolder folder{parent + QStringLiteral("/zone_model_bundle"), false};
    const QByteArray parentBytes = QFile::encodeName(parent);
    // Creates the base's ancestors. The mkdir of the parent itself fails harmlessly when it
    // already exists; the ownership check decides in either case.
    QDir().mkpath(QFileInfo(parent).absolutePath());
    ::mkdir(parentBytes.constData(), 0700);
    if (!isPrivateFolder(parentBytes))
        return folder;
    const QByteArray bundle = QFile::encodeName(folder.path);
    // Any earlier bundle is removed so that no leftover file survives. The folder is then made
    // afresh and checked again before it counts as usable.
    removeWithoutFollowing(bundle);
    ::mkdir(bundle.constData(), 0700);
    folder.usable = isPrivateFolder(bundle);
    return folder;
}

QString previewTimestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

void writePreviewCalibrationManifest(const QString &folder, const QList<CalibrationConnectedDisplay> &displays,
                                     const QString &now)
{
    // The primary is the first display marked primary, else the first display; an empty list
    // leaves the id empty.
    QString primary;
    for (const CalibrationConnectedDisplay &display : displays) {
        if (display.isPrimary) {
            primary = display.displayID;
            break;
        }
    }
    if (primary.isEmpty() && !displays.isEmpty())
        primary = displays.first().displayID;
    QJsonArray records;
    for (const CalibrationConnectedDisplay &display : displays)
        records.append(displayRecord(display, now));
    const QJsonObject manifest{
        {QStringLiteral("version"), 2},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now},
        {QStringLiteral("session_scope"), QStringLiteral("full_multi_display")},
        {QStringLiteral("primary_display_id"), primary},
        {QStringLiteral("camera_name"), QStringLiteral("Preview Camera")},
        {QStringLiteral("per_display_zone_count"), 8},
        {QStringLiteral("bridge_pass_required"), true},
        {QStringLiteral("displays"), records},
    };
    fileio::writeFileAtomically(folder + QStringLiteral("/manifest.json"),
                                QJsonDocument(manifest).toJson(QJsonDocument::Indented));
}

QMap<QString, qint64> previewDisplayZoneOverrides(const QList<CalibrationConnectedDisplay> &displays)
{
    QMap<QString, qint64> overrides;
    // For example, three displays give 4, 6 and 6, while a single display gives no overrides.
    if (displays.size() < 2)
        return overrides;
    for (qsizetype i = 0; i < displays.size(); ++i)
        overrides.insert(displays[i].displayID, i == 0 ? 4 : 6);
    return overrides;
}

} // namespace quillmere::preview
