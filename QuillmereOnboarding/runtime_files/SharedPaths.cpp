/*
 * Works out the runtime cache folder and the user data folder from the environment and the home
 * folder, and derives each shared file's fixed path from them. Each path function caches its value
 * in a function-local static on its first call. The first call to either folder function sets a
 * flag that makes useFolderForThisRun refuse from then on, so a run folder must be chosen before
 * any path is asked for. Resource lookup builds an ordered list of existing bundle folders and
 * returns the first that holds the requested file.
 */
#include "runtime_files/SharedPaths.h"

#include "platform/AppInfo.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <pwd.h>

namespace quillmere::paths {
namespace {

// `present` lets a caller tell a variable set to an empty value apart from one not set at all;
// both give an empty text.
QString environmentValue(const char *name, bool *present = nullptr)
{
    const bool isSet = qEnvironmentVariableIsSet(name);
    if (present)
        *present = isSet;
    return isSet ? qEnvironmentVariable(name) : QString();
}

QString homeDirectory()
{
    return QDir::cleanPath(QDir::homePath());
}

QString join(const QString &folder, const QString &name)
{
    // cleanPath folds repeated slashes and "." and ".." parts, so join("/a/", "b") gives "/a/b".
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// The folder a resource lookup reads inside a bundle: its Contents/Resources when it
// has one (the macOS layout), otherwise the bundle folder itself.
QString bundleResourceFolder(const QString &bundle)
{
    const QString contents = bundle + QStringLiteral("/Contents/Resources");
    return QFileInfo(contents).isDir() ? contents : bundle;
}

} // namespace

QString expandTilde(const QString &path)
{
    QString expanded = path;
    if (path.startsWith(QLatin1Char('~'))) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        // For "~name/docs" the slash is at 5, so the user is mid(1, 4) = "name" and the rest is
        // "/docs". For "~" alone there is no slash, the user is empty and the home folder is used.
        const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
        const QString rest = slash < 0 ? QString() : path.mid(slash);
        if (user.isEmpty()) {
            expanded = homeDirectory() + rest;
        } else if (const passwd *entry = ::getpwnam(user.toLocal8Bit().constData())) {
            expanded = QString::fromLocal8Bit(entry->pw_dir) + rest;
        }
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(expanded));
}

QString cacheHomeDirectory()
{
    bool present = false;
    // The value is trimmed, and a blank value counts as unset here, giving ~/.cache.
    const QString value = environmentValue("XDG_CACHE_HOME", &present).trimmed();
    if (present && !value.isEmpty())
        return expandTilde(value);
    return join(homeDirectory(), QStringLiteral(".cache"));
}

QString resolveRuntimeCacheDirectory()
{
    return join(cacheHomeDirectory(), QStringLiteral("quillmere"));
}

QString resolveUserDataDirectory()
{
    const QString explicitDir = environmentValue("QUILLMERE_USER_DATA_DIR").trimmed();
    if (!explicitDir.isEmpty())
        return expandTilde(explicitDir);
    const QString dataHome = environmentValue("XDG_DATA_HOME").trimmed();
    if (!dataHome.isEmpty())
        return join(expandTilde(dataHome), QStringLiteral("quillmere"));
    // The raw value decides here: blanks still select the cache home, which then
    // falls back to ~/.cache.
    bool cachePresent = false;
    const QString rawCache = environmentValue("XDG_CACHE_HOME", &cachePresent);
    if (cachePresent && !rawCache.isEmpty())
        return join(cacheHomeDirectory(), QStringLiteral("quillmere"));
    // Reached only when XDG_CACHE_HOME is unset or empty.
    return join(homeDirectory(), QStringLiteral("Library/Application Support/Quillmere"));
}

namespace {

// Atomic so that a folder function on one thread and useFolderForThisRun on another see the same
// flag.
std::atomic<bool> g_foldersUsed{false};

QString &folderForThisRun()
{
    // Empty means no run folder was chosen, and the normal folder rules apply.
    static QString folder;
    return folder;
}

QString folderOfThisRun(const char *name, QString (*resolve)())
{
    // The flag is set before the folder is read, so any first use closes the window for
    // useFolderForThisRun.
    g_foldersUsed = true;
    const QString &folder = folderForThisRun();
    // With the run folder "/tmp/run" and the name "runtime" the result is "/tmp/run/runtime".
    return folder.isEmpty() ? resolve() : join(folder, QLatin1String(name));
}

} // namespace

bool useFolderForThisRun(const QString &folder)
{
    if (g_foldersUsed)
        return false;
    // A relative folder is made absolute against the current folder at the time of this call.
    folderForThisRun() = QDir::cleanPath(QDir(folder).absolutePath());
    return true;
}

const QString &runtimeCacheDirectory()
{
    // The static is set once, on the first call, and C++ makes that first initialization
    // thread-safe. Later changes to the environment or run folder do not move it.
    static const QString value = folderOfThisRun("runtime", &resolveRuntimeCacheDirectory);
    return value;
}

const QString &userDataDirectory()
{
    static const QString value = folderOfThisRun("data", &resolveUserDataDirectory);
    return value;
}

// Each expansion defines a function that joins `name` onto its folder on its first call and keeps
// the result for the rest of the process.
#define QUILLMERE_PATH_CONSTANT(function, folder, name)                                                                \
    const QString &function()                                                                                          \
    {                                                                                                                  \
        static const QString value = join(folder(), QStringLiteral(name));                                             \
        return value;                                                                                                  \
    }

// Most files sit in the runtime folder. The vocabulary, its backup, lock and pending edits sit in
// the user data folder, and the legacy vocabulary keeps the same name in the runtime folder.
QUILLMERE_PATH_CONSTANT(configFileURL, runtimeCacheDirectory, "quillmere_config.json")
QUILLMERE_PATH_CONSTANT(defaultCalibrationModelURL, runtimeCacheDirectory, "zone_model.pkl")
QUILLMERE_PATH_CONSTANT(statsFileURL, runtimeCacheDirectory, "quillmere_stats.json")
QUILLMERE_PATH_CONSTANT(settingsRouteFileURL, runtimeCacheDirectory, "quillmere_settings_route.json")
QUILLMERE_PATH_CONSTANT(permissionsStateFileURL, runtimeCacheDirectory, "quillmere_permissions_state.json")
QUILLMERE_PATH_CONSTANT(permissionsRequestFileURL, runtimeCacheDirectory, "quillmere_permissions_request.json")
QUILLMERE_PATH_CONSTANT(calibrationRequestFileURL, runtimeCacheDirectory, "quillmere_calibration_request.json")
QUILLMERE_PATH_CONSTANT(calibrationEventsFileURL, runtimeCacheDirectory, "quillmere_calibration_events.jsonl")
QUILLMERE_PATH_CONSTANT(calibrationResultFileURL, runtimeCacheDirectory, "quillmere_calibration_result.json")
QUILLMERE_PATH_CONSTANT(updateStateFileURL, runtimeCacheDirectory, "quillmere_update_state.json")
QUILLMERE_PATH_CONSTANT(updateRequestFileURL, runtimeCacheDirectory, "quillmere_update_request.json")
QUILLMERE_PATH_CONSTANT(runtimeReadyFileURL, runtimeCacheDirectory, "quillmere_runtime_ready.json")
QUILLMERE_PATH_CONSTANT(whisperProvenanceFileURL, runtimeCacheDirectory, "whisper-runtime-provenance.json")
QUILLMERE_PATH_CONSTANT(transcriptHistoryFileURL, runtimeCacheDirectory, "quillmere_transcript_history.json")
QUILLMERE_PATH_CONSTANT(transcriptAudioDirectoryURL, runtimeCacheDirectory, "quillmere_transcript_audio")
QUILLMERE_PATH_CONSTANT(legacyVocabularyFileURL, runtimeCacheDirectory, "quillmere_vocabulary.json")
QUILLMERE_PATH_CONSTANT(vocabularyFileURL, userDataDirectory, "quillmere_vocabulary.json")
QUILLMERE_PATH_CONSTANT(vocabularyBackupFileURL, userDataDirectory, "quillmere_vocabulary.backup.json")
QUILLMERE_PATH_CONSTANT(vocabularyLockFileURL, userDataDirectory, "quillmere_vocabulary.lock")
QUILLMERE_PATH_CONSTANT(vocabularyPendingEditsFileURL, userDataDirectory, "quillmere_vocabulary.pending.json")
QUILLMERE_PATH_CONSTANT(feedbackExportsDirectoryURL, runtimeCacheDirectory, "quillmere_feedback_exports")
QUILLMERE_PATH_CONSTANT(deviceInstallIDFileURL, runtimeCacheDirectory, "quillmere_device_install_id")
QUILLMERE_PATH_CONSTANT(onboardingCompleteMarkerFileURL, runtimeCacheDirectory, "onboarding_complete")
QUILLMERE_PATH_CONSTANT(writingStateFileURL, runtimeCacheDirectory, "quillmere_writing_state.json")
QUILLMERE_PATH_CONSTANT(hostQuitIntentFileURL, runtimeCacheDirectory, "quillmere_host_quit_intent.json")
QUILLMERE_PATH_CONSTANT(telemetryInstallIDFileURL, runtimeCacheDirectory, "install_id")
QUILLMERE_PATH_CONSTANT(pendingAnalyticsEventsFileURL, runtimeCacheDirectory, "pending_analytics_events.jsonl")

#undef QUILLMERE_PATH_CONSTANT

QStringList resourceBundles(const platform::AppInfo &mainBundle)
{
    const QString bundleName = QString::fromLatin1(kResourceBundleName);
    // The main bundle path is always a candidate; the others are added only when they exist as
    // folders.
    QStringList candidates{mainBundle.bundlePath()};
    const auto addIfOpenable = [&](const QString &path) {
        if (QFileInfo(path).isDir())
            candidates.append(QDir::cleanPath(path));
    };
    if (!mainBundle.resourcePath().isEmpty())
        addIfOpenable(join(mainBundle.resourcePath(), bundleName));
    if (!mainBundle.executablePath().isEmpty()) {
        const QString folder = QFileInfo(QDir::cleanPath(mainBundle.executablePath())).absolutePath();
        addIfOpenable(join(folder, bundleName));
        // Two places beside the executable are tried: the bundle directly, and the bundle inside a
        // Resources folder.
        addIfOpenable(join(folder, QStringLiteral("Resources/") + bundleName));
    }
    QStringList result;
    for (const QString &candidate : std::as_const(candidates)) {
        // Here the main bundle path is also dropped if it is not a folder, and a path reached
        // twice is kept once, at its first place.
        if (QFileInfo(candidate).isDir() && !result.contains(candidate))
            result.append(candidate);
    }
    return result;
}

QStringList resourceBundles()
{
    return resourceBundles(platform::AppInfo::system());
}

std::optional<QString> resourceInBundle(const QString &bundle, const QString &name, const QString &extension)
{
    // With an empty extension the name is used as it is, with no trailing dot.
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const QString candidate = join(bundleResourceFolder(bundle), fileName);
    if (QFileInfo(candidate).isFile())
        return candidate;
    return std::nullopt;
}

std::optional<QString> resourceURL(const QString &name, const QString &extension, const platform::AppInfo &mainBundle)
{
    // The first bundle in resourceBundles order that holds the file wins, so the main bundle
    // shadows later bundles.
    for (const QString &bundle : resourceBundles(mainBundle)) {
        if (auto found = resourceInBundle(bundle, name, extension))
            return found;
    }
    return std::nullopt;
}

std::optional<QString> resourceURL(const QString &name, const QString &extension)
{
    return resourceURL(name, extension, platform::AppInfo::system());
}

} // namespace quillmere::paths
