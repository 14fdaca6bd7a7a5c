#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere::platform {
class AppInfo;
}

// The two folders shared with the runtime and the fixed path of every shared file.
// Paths are absolute and cleaned, folders without a trailing slash.
namespace quillmere::paths {

// Reads the environment at every call; only the folder constants below should call it.
QString cacheHomeDirectory();
// The folder rules, evaluated afresh (the constants below cache their first result).
QString resolveRuntimeCacheDirectory();
QString resolveUserDataDirectory();

// "~" and "~/..." expand to the home folder, "~user/..." to that user's; a path still
// relative afterwards is taken against the current folder.
QString expandTilde(const QString &path);

// For a run that must leave the user's files alone (the shell-geometry render): the runtime
// folder becomes `folder`/runtime and the user data folder `folder`/data for the rest of the
// process. Only before either is first used; false, changing nothing, after.
bool useFolderForThisRun(const QString &folder);

// Process-wide constants: computed once on first use, thread-safe, never changing.
const QString &runtimeCacheDirectory();
const QString &userDataDirectory();

const QString &configFileURL();
const QString &defaultCalibrationModelURL();
const QString &statsFileURL();
const QString &settingsRouteFileURL();
const QString &permissionsStateFileURL();
const QString &permissionsRequestFileURL();
const QString &calibrationRequestFileURL();
const QString &calibrationEventsFileURL();
const QString &calibrationResultFileURL();
const QString &updateStateFileURL();
const QString &updateRequestFileURL();
const QString &runtimeReadyFileURL();
const QString &whisperProvenanceFileURL();
const QString &transcriptHistoryFileURL();
const QString &transcriptAudioDirectoryURL();
const QString &legacyVocabularyFileURL();
const QString &vocabularyFileURL();
const QString &vocabularyBackupFileURL();
const QString &vocabularyLockFileURL();
// Edits another process's lock kept from landing before a quit, applied at the next start.
const QString &vocabularyPendingEditsFileURL();
const QString &feedbackExportsDirectoryURL();
const QString &deviceInstallIDFileURL();
// "onboarding_complete": present once onboarding has been finished.
const QString &onboardingCompleteMarkerFileURL();
const QString &writingStateFileURL();
const QString &hostQuitIntentFileURL();
// The usage telemetry's own install identifier and its queue of events kept until consent.
const QString &telemetryInstallIDFileURL();
const QString &pendingAnalyticsEventsFileURL();

inline constexpr const char *kResourceBundleName = "QuillmereOnboarding_QuillmereOnboarding.bundle";

// Folders that may hold the application's resources, in lookup order, recomputed at
// every call. The first form uses the running application's bundle.
QStringList resourceBundles();
QStringList resourceBundles(const platform::AppInfo &mainBundle);

// "name.ext" in one bundle's resource folder (its Contents/Resources when it has one,
// else the bundle folder), when that file exists.
std::optional<QString> resourceInBundle(const QString &bundle, const QString &name, const QString &extension);

// The first "name.ext" found among the resource bundles, or nothing.
std::optional<QString> resourceURL(const QString &name, const QString &extension);
std::optional<QString> resourceURL(const QString &name, const QString &extension, const platform::AppInfo &mainBundle);

} // namespace quillmere::paths
