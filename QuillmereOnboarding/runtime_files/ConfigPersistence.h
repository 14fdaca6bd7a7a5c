#pragma once

#include "runtime_files/FileIO.h"
#include "runtime_files/QuillmereAppConfig.h"
#include "runtime_files/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// The file layer of "quillmere_config.json": the companion lock, the optimistic write
// that only replaces bytes it has read, and the JSON merges that keep the runtime's and
// the application's edits from overwriting each other.
namespace quillmere {

enum class QuillmereConfigPersistenceError { invalidEncoding, concurrentModification };

// Why a file operation failed, for the log and for tests.
struct ConfigFileError {
    enum class Kind { posix, persistence };
    Kind kind = Kind::posix;
    int code = 0; // errno for posix failures
    QuillmereConfigPersistenceError persistence = QuillmereConfigPersistenceError::invalidEncoding;
    QString message;

    static ConfigFileError posix(int code, const QString &what);
    static ConfigFileError of(const Failure &failure);
    static ConfigFileError of(QuillmereConfigPersistenceError error);

    bool is(QuillmereConfigPersistenceError error) const { return kind == Kind::persistence && persistence == error; }
};

// A value or the file failure that prevented it.
template<typename T>
using ConfigFileResult = Result<T, ConfigFileError>;

// The configuration file through the shared reader: absent when it does not exist;
// any other read failure (a pipe, a device, over the cap) fails.
ConfigFileResult<MaybeBytes> readConfigFile(const QString &path);

// The configuration path with its extension replaced by "lock".
QString configLockFilePath(const QString &configPath);

// How long a lock is waited for while another process holds it. Unbounded by default;
// with a limit the wait fails with ETIMEDOUT, and once `cancelled` is set, with
// ECANCELED, so that a worker waiting for another process can always be stopped.
struct LockWait {
    std::optional<std::chrono::milliseconds> limit;
    const std::atomic<bool> *cancelled = nullptr;
};

// The configuration's wait: a save that cannot lock in this time fails and is retried.
inline constexpr std::chrono::milliseconds kConfigLockWait{2000};

// Opens `lockPath` (created 0600, never through a final symbolic link, never written,
// never deleted), takes an exclusive flock, waiting while another process holds it as
// `wait` says, and runs `body` under it; released and closed on every path out. Fails,
// without running `body`, when the file cannot be opened or locked.
std::optional<ConfigFileError> withExclusiveFileLock(const QString &lockPath, const std::function<void()> &body,
                                                     const LockWait &wait = {});

// Creates the folder, opens the lock file (created 0600, never written, never deleted),
// takes an exclusive flock and runs `body` under it. The lock is released and the file
// closed whatever the body returns.
ConfigFileResult<QByteArray> withConfigFileLock(const QString &configPath,
                                                const std::function<ConfigFileResult<QByteArray>()> &body,
                                                const LockWait &wait = {kConfigLockWait, nullptr});

// Maps the bytes read (absent: no file) to the bytes to write.
using ConfigTransform = std::function<ConfigFileResult<QByteArray>(const MaybeBytes &current)>;

// Replaces the file with transform(current bytes) only while it still holds the bytes
// the transform saw, and verifies the result; up to four attempts, each reading and
// transforming afresh. Returns the bytes left on disk. Writes are atomic and 0600, and
// sized to the reader's cap (fileio::sizedForReadBack): bytes that would not fit even
// compact fail with EFBIG, the file left as it is.
ConfigFileResult<QByteArray> writeConfigIfUnchanged(const QString &path, const ConfigTransform &transform);

// Structural equality: objects by key set and values, arrays in order, numbers by value.
bool jsonValuesEqual(const QJsonValue &a, const QJsonValue &b);

// Applies the application's edits (local against base) to `remote` in place. A key
// removed locally is removed, a changed key takes the local value (nested objects merge
// key by key, arrays are replaced whole), an unchanged key keeps the remote value, and
// keys only `remote` has are never touched.
void mergeJSONObjects(const QJsonObject &local, const QJsonObject &base, QJsonObject &remote);

// The serialised form of every configuration file write: pretty-printed, keys sorted
// (compact where only that fits the read cap, see writeConfigIfUnchanged).
QByteArray serializeConfigJSON(const QJsonObject &object);

// Keys whose values are decided together: a merge takes each group from one side only.
const QList<QStringList> &coupledConfigKeyGroups();
// Keys whose merged values are re-derived by decoding and encoding the merge.
const QStringList &normalizedConfigKeys();

// Re-derives a merged document: takes serialised JSON and returns the encoded form of
// its tolerant decoding, or nothing when that fails.
using ConfigNormalizer = std::function<std::optional<QJsonObject>(const QByteArray &serialized)>;

// The JSON half of the three-way configuration merge: `local` and `base` are the encoded
// configurations, `remote` the file's bytes.
std::optional<QByteArray> threeWayMergeJSON(const QJsonObject &local, const QJsonObject &base, const MaybeBytes &remote,
                                            const ConfigNormalizer &normalize);

// What a locked read of the configuration gives: the configuration and the bytes on disk
// after any normalising rewrite (absent when there is no file).
struct ConfigDiskState {
    QuillmereAppConfig config;
    MaybeBytes data;
};

// The bytes the file should hold: the same bytes when the file needs no normalising
// rewrite, else the loaded configuration merged into them (a missing file gets the
// defaults). Fails with invalidEncoding.
ConfigFileResult<QByteArray> normalizeConfigFile(const MaybeBytes &current);

// The file's keys with every key the configuration model knows, at every depth, written
// exactly as `config` encodes it (legacy shortcut keys dropped, maps such as the zone
// overrides replaced whole); keys only the file has stay, nested ones included, so a
// normalising rewrite keeps what only the runtime knows. Bytes that are not a JSON
// object count as an empty object.
std::optional<QByteArray> mergeConfigIntoFileJSON(const QuillmereAppConfig &config, const MaybeBytes &existing);

// The application's edits (local against base) merged into the file's bytes; coupled
// groups are taken whole from local, and the normalised keys are re-derived.
std::optional<QByteArray> threeWayMergeConfigJSON(const QuillmereAppConfig &local, const QuillmereAppConfig &base,
                                                  const MaybeBytes &remote);

// Under the lock: normalises the file (creating it with the defaults when missing) and
// loads it. Falls back to an unlocked read; never fails.
// `lockBusy`, when given, says whether the fallback was taken because another process
// held the lock past the wait.
ConfigDiskState readConfigDiskState(const QString &path, const LockWait &wait = {kConfigLockWait, nullptr},
                                    bool *lockBusy = nullptr);

// One save: under the lock, replaces the file with the three-way merge of local and base
// into whatever it holds. Returns the bytes left on disk.
ConfigFileResult<QByteArray> saveConfigMerging(const QString &path, const QuillmereAppConfig &local,
                                               const QuillmereAppConfig &base,
                                               const LockWait &wait = {kConfigLockWait, nullptr});

// The stored keys whose values `local` changes from `base`, sorted: what a save carries.
QStringList changedConfigKeys(const QuillmereAppConfig &local, const QuillmereAppConfig &base);

} // namespace quillmere
