/*
 * Reads, locks, merges and writes the JSON configuration file. A save goes through
 * saveConfigMerging: withConfigFileLock creates the folder and holds an exclusive flock on a
 * sibling ".lock" file. Inside it, writeConfigIfUnchanged reads the file, runs a transform on
 * those bytes, and writes only if a second read still matches. The transform is either the
 * three-way merge of local edits over the file or normalizeConfigFile. When the result is
 * serialised, members the model does not own (per the OwnedKeys table) keep the file's own text.
 * readConfigDiskState normalises under the lock, or falls back to an unlocked read when the lock
 * fails.
 */
#include "runtime_files/ConfigPersistence.h"

#include "runtime_files/ConfigDecoding.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonByteReader.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/QuillmereShortcutConfig.h"
#include "runtime_files/ReadBackSize.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {
namespace {

// The whole read, transform, check and write cycle runs at most this many times before the save
// reports a concurrent modification.
constexpr int kWriteAttempts = 4;
// With a limit or cancel flag, a busy lock is tried again after this many microseconds (10 ms).
constexpr useconds_t kLockPollMicroseconds = 10000;

int lastErrno()
{
    // A failing call may leave errno at zero, for instance after it was reset before
    // ensureDirectory; EIO is reported then, so a posix error never carries code 0.
    return errno != 0 ? errno : EIO;
}

} // namespace

ConfigFileError ConfigFileError::posix(int code, const QString &what)
{
    // The message joins the label `what` and the system's text for `code`, separated by ": ".
    ConfigFileError error;
    error.kind = Kind::posix;
    error.code = code;
    error.message = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
    return error;
}

ConfigFileError ConfigFileError::of(QuillmereConfigPersistenceError persistence)
{
    ConfigFileError error;
    error.kind = Kind::persistence;
    error.persistence = persistence;
    // Any persistence error other than invalidEncoding is described as a concurrent modification.
    error.message = persistence == QuillmereConfigPersistenceError::invalidEncoding
                        ? QStringLiteral("invalid encoding")
                        : QStringLiteral("concurrent modification");
    return error;
}

ConfigFileError ConfigFileError::of(const Failure &failure)
{
    ConfigFileError error;
    error.kind = Kind::posix;
    error.code = failure.code;
    error.message = failure.message;
    return error;
}

ConfigFileResult<MaybeBytes> readConfigFile(const QString &path)
{
    // The result holds the bytes, or an absent value when there is no file; a read failure keeps
    // its code and message as a posix error.
    auto result = fileio::read(path, fileio::kConfigurationFile);
    if (!result)
        return ConfigFileError::of(result.error());
    return result.value();
}

QString configLockFilePath(const QString &configPath)
{
    // The lock sits beside the file with the last suffix swapped. For example, "/a/b.c.json" gives
    // "/a/b.c.lock", and "/a/config" with no suffix gives "/a/config.lock". A relative path comes
    // back absolute.
    const QFileInfo info(configPath);
    const QString suffix = info.suffix();
    QString path = info.absoluteFilePath();
    if (!suffix.isEmpty())
        path.chop(suffix.size() + 1);
    return path + QLatin1String(".lock");
}

std::optional<ConfigFileError> withExclusiveFileLock(const QString &lockPath, const std::function<void()> &body,
                                                     const LockWait &wait)
{
    // The body runs only once the lock is held; the result is nullopt on success, or the open or
    // flock error, in which case the body never ran.
    const QByteArray path = QFile::encodeName(lockPath);
    int fd;
    do {
        // O_NOFOLLOW makes the open fail on a symlink; a new lock file is created with mode 0600.
        // A call interrupted by a signal is retried.
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ConfigFileError::posix(lastErrno(), QStringLiteral("open lock"));

    int rc;
    // With neither a limit nor a cancel flag, the blocking flock waits for as long as the other
    // holder keeps the lock.
    if (!wait.limit && !wait.cancelled) {
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
    } else {
        // Polled, so that the wait can end on time or when cancelled.
        const auto deadline = std::chrono::steady_clock::now() + wait.limit.value_or(std::chrono::hours(24 * 365));
        for (;;) {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
            // An error other than "would block" or an interruption ends the loop at once, keeping
            // that errno.
            if (rc == 0 || (errno != EWOULDBLOCK && errno != EINTR))
                break;
            if (wait.cancelled && wait.cancelled->load()) {
                // ECANCELED and ETIMEDOUT mark a busy lock rather than a failure;
                // readConfigDiskState checks exactly these two codes for lockBusy.
                errno = ECANCELED;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                errno = ETIMEDOUT;
                break;
            }
            ::usleep(kLockPollMicroseconds);
        }
    }
    if (rc != 0) {
        // The code is taken before flock and close run, since they can overwrite errno.
        const int code = lastErrno();
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return ConfigFileError::posix(code, QStringLiteral("flock"));
    }

    // Release on every path out, exceptions included.
    struct Unlock {
        int fd;
        ~Unlock()
        {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    } unlock{fd};
    // The body reports its own result through its captures; this function only reports lock
    // errors.
    body();
    return std::nullopt;
}

ConfigFileResult<QByteArray> withConfigFileLock(const QString &configPath,
                                                const std::function<ConfigFileResult<QByteArray>()> &body,
                                                const LockWait &wait)
{
    const QString folder = QFileInfo(configPath).absolutePath();
    // errno is reset so that a folder failure which sets no errno reports EIO rather than a stale
    // code.
    errno = 0;
    if (!fileio::ensureDirectory(folder))
        return ConfigFileError::posix(lastErrno(), QStringLiteral("create folder ") + folder);

    // `result` is filled only when the body ran, which is exactly when the lock call returns no
    // error, so the dereference below always finds a value.
    std::optional<ConfigFileResult<QByteArray>> result;
    if (const auto error = withExclusiveFileLock(
            configLockFilePath(configPath), [&] { result.emplace(body()); }, wait))
        return *error;
    return std::move(*result);
}

ConfigFileResult<QByteArray> writeConfigIfUnchanged(const QString &path, const ConfigTransform &transform)
{
    // A compare-and-write loop: read, transform, and write only if the file has not moved
    // meanwhile. A write is confirmed by a third read.
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        auto first = readConfigFile(path);
        if (!first)
            return first.error();
        const MaybeBytes &current = first.value();

        auto transformed = transform(current);
        if (!transformed)
            return transformed.error();
        // Runtime values can be large: a layout the reader cannot take back is never written.
        const std::optional<QByteArray> sized =
            fileio::sizedForReadBack(fileio::kConfigurationFile.maxBytes, transformed.value());
        if (!sized)
            return ConfigFileError::posix(EFBIG, QStringLiteral("%1 would be too large to read back").arg(path));
        const QByteArray &next = *sized;

        // When the transform leaves the bytes as they are, nothing is written and those bytes are
        // returned.
        if (current && *current == next)
            return next;

        // Someone else wrote while we computed: start again from their bytes.
        auto second = readConfigFile(path);
        if (!second)
            return second.error();
        // MaybeBytes compares presence too, so a file created or deleted in between also counts as
        // a change and restarts the loop from the new bytes.
        if (second.value() != current)
            continue;

        QString writeError;
        if (!fileio::writeFileAtomically(path, next, mode_t(0600), &writeError)) {
            const int code = lastErrno();
            return ConfigFileError::posix(code, writeError);
        }

        // If the confirming read fails or shows other bytes, another writer got in after the
        // write, and the loop merges again from their bytes.
        auto third = readConfigFile(path);
        if (third && third.value() == next) {
            ::chmod(QFile::encodeName(path).constData(), 0600);
            return next;
        }
    }
    return ConfigFileError::of(QuillmereConfigPersistenceError::concurrentModification);
}

bool jsonValuesEqual(const QJsonValue &a, const QJsonValue &b)
{
    // Structural equality: values of different JSON types are never equal, objects match key by
    // key whatever the order, and arrays match element by element.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case QJsonValue::Object: {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        if (x.size() != y.size())
            return false;
        for (auto it = x.constBegin(); it != x.constEnd(); ++it) {
            const auto other = y.constFind(it.key());
            if (other == y.constEnd() || !jsonValuesEqual(it.value(), other.value()))
                return false;
        }
        return true;
    }
    case QJsonValue::Array: {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!jsonValuesEqual(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    case QJsonValue::Double: {
        // Whole numbers compare exactly, the rest as doubles.
        const auto x = json::toInteger(a);
        const auto y = json::toInteger(b);
        if (x && y)
            return *x == *y;
        return a.toDouble() == b.toDouble();
    }
    case QJsonValue::Bool:
        return a.toBool() == b.toBool();
    case QJsonValue::String:
        return a.toString() == b.toString();
    case QJsonValue::Null:
        // Null equals null, but Undefined never equals anything, itself included.
        return true;
    case QJsonValue::Undefined:
        return false;
    }
    return false;
}

void mergeJSONObjects(const QJsonObject &local, const QJsonObject &base, QJsonObject &remote)
{
    // Applies the local changes against `base` onto `remote` in place. Each local key and each
    // base key dropped locally is visited. For example, with base {a:1,b:2}, local {a:5,b:2} and
    // remote {a:1,b:7}, the result is {a:5,b:7}.
    QStringList keys = local.keys();
    for (auto it = base.constBegin(); it != base.constEnd(); ++it) {
        if (!local.contains(it.key()))
            keys.append(it.key());
    }
    for (const QString &key : std::as_const(keys)) {
        const auto l = local.constFind(key);
        const auto b = base.constFind(key);
        if (l == local.constEnd()) {
            // A key removed locally is removed from the file too, even if the file changed it.
            remote.remove(key);
            continue;
        }
        if (b == base.constEnd()) {
            // A key added locally replaces whatever the file holds under it.
            remote.insert(key, l.value());
            continue;
        }
        // An untouched local value leaves the file's value, including any change made there.
        if (jsonValuesEqual(l.value(), b.value()))
            continue;
        if (l.value().isObject() && b.value().isObject()) {
            const QJsonValue r = remote.value(key);
            // Nested objects merge member by member. When the file no longer holds an object
            // there, the merge starts from the base's object.
            QJsonObject merged = r.isObject() ? r.toObject() : b.value().toObject();
            mergeJSONObjects(l.value().toObject(), b.value().toObject(), merged);
            remote.insert(key, merged);
            continue;
        }
        // Any other local change overwrites the file's value.
        remote.insert(key, l.value());
    }
}

namespace {

// Which members of one object of the configuration document the application's model
// owns. An owned member is written exactly as encoded, or removed when the encoding
// lacks it (legacy keys); a member nobody here knows is left as the file has it.
struct OwnedKeys {
    QStringList keys;
    // A map: every member is the model's (display zone overrides, arrangement bindings).
    bool everyKey = false;
    // Owned members that are records of their own, whose unknown keys stay in turn.
    QHash<QString, const OwnedKeys *> records;
    // For a map whose values are records: the record every member holds.
    const OwnedKeys *entries = nullptr;

    bool owns(const QString &key) const { return everyKey || keys.contains(key); }
    // A map hands every member the `entries` record. Otherwise a member gets its registered
    // record, or null for a plain owned value.
    const OwnedKeys *recordAt(const QString &key) const { return everyKey ? entries : records.value(key); }
};

const OwnedKeys &ownedConfigKeys()
{
    // Built once. The hold and toggle records own whatever keys encoding a default shortcut
    // writes. The window arrangement is a map whose every value is toggle-shaped.
    static const OwnedKeys document = [] {
        static const OwnedKeys hold{encodeHoldShortcut({}).keys(), false, {}, nullptr};
        static const OwnedKeys toggle{encodeToggleShortcut({}).keys(), false, {}, nullptr};
        static const OwnedKeys arrangement{{}, true, {}, &toggle};
        static const OwnedKeys shortcuts = [] {
            OwnedKeys owned;
            using Keys = QuillmereShortcutConfig::CodingKeys;
            // This relies on the enumerators on_demand_hold through mode_voice_only being
            // consecutive integers. A shortcut key declared outside that range is not owned, so it
            // keeps the file's value.
            for (int key = int(Keys::on_demand_hold); key <= int(Keys::mode_voice_only); ++key)
                owned.keys.append(codingKeyName(Keys(key)));
            for (const Keys key : {Keys::on_demand_hold, Keys::lock_window})
                owned.records.insert(codingKeyName(key), &hold);
            for (const Keys key : {Keys::on_demand_toggle, Keys::activation_toggle, Keys::mode_toggle, Keys::zones_four,
                                   Keys::zones_six, Keys::zones_eight})
                owned.records.insert(codingKeyName(key), &toggle);
            owned.records.insert(codingKeyName(Keys::window_arrangement), &arrangement);
            return owned;
        }();
        OwnedKeys owned;
        for (const QuillmereAppConfig::CodingKeys key : allCodingKeys())
            owned.keys.append(codingKeyName(key));
        owned.records.insert(codingKeyName(QuillmereAppConfig::CodingKeys::shortcuts), &shortcuts);
        return owned;
    }();
    return document;
}

// The file's object with the model's members replaced by their encoding, at every depth.
QJsonObject replacingOwnedKeys(const QJsonObject &encoded, const QJsonObject &file, const OwnedKeys &owned)
{
    // Starts from the file so unknown members stay. Owned members absent from the encoding are
    // removed, then each encoded member is written, recursing where both sides are objects and a
    // record exists. This keeps unknown keys inside records such as a shortcut.
    QJsonObject result = file;
    for (auto it = file.constBegin(); it != file.constEnd(); ++it) {
        if (owned.owns(it.key()) && !encoded.contains(it.key()))
            result.remove(it.key());
    }
    for (auto it = encoded.constBegin(); it != encoded.constEnd(); ++it) {
        const OwnedKeys *record = owned.recordAt(it.key());
        const QJsonValue current = file.value(it.key());
        if (record && current.isObject() && it.value().isObject())
            result.insert(it.key(), replacingOwnedKeys(it.value().toObject(), current.toObject(), *record));
        else
            result.insert(it.key(), it.value());
    }
    return result;
}

// Each member's value as the object's bytes write it; the last of a repeated key, as
// Qt reads it.
std::optional<QHash<QString, QByteArrayView>> memberSlices(QByteArrayView object)
{
    // Nothing comes back unless the bytes are one object read to its end. A repeated key keeps its
    // last value because the later insert wins.
    json::ByteReader reader(object);
    QHash<QString, QByteArrayView> slices;
    const bool read = reader.members([&](QByteArrayView name) {
        QByteArrayView value;
        if (!reader.slice(value))
            return false;
        slices.insert(QString::fromUtf8(name), value);
        return true;
    });
    if (!read || !reader.atEnd())
        return std::nullopt;
    return slices;
}

// `written` (the serialised `writtenObject`) with each member the model does not own
// written as `read` (the file's bytes, `readObject`) has it, where Qt's tree would change
// its text (an integer beyond 64 bits, "1.0", an escape), at every depth. Nothing when
// either cannot be taken apart safely.
std::optional<QByteArray> keepingUnownedText(QByteArrayView written, QByteArrayView read,
                                             const QJsonObject &writtenObject, const QJsonObject &readObject,
                                             const OwnedKeys &owned)
{
    // `copied` marks how far `written` has been copied. Each replacement appends the untouched gap
    // before it, then the replacement, and the tail is appended at the end.
    const auto kept = memberSlices(read);
    if (!kept)
        return std::nullopt;
    QByteArray result;
    const char *copied = written.data();
    json::ByteReader reader(written);
    const bool walked = reader.members([&](QByteArrayView name) {
        QByteArrayView value;
        if (!reader.slice(value))
            return false;
        const QString key = QString::fromUtf8(name);
        const auto original = kept->constFind(key);
        // A member the file lacks keeps the text Qt wrote.
        if (original == kept->constEnd())
            return true;
        const QJsonValue now = writtenObject.value(key);
        const QJsonValue before = readObject.value(key);
        // An object keeps its keys sorted: its members are taken one by one.
        static const OwnedKeys none;
        // An unowned object gets the empty `none` record, so all its members count as unowned too.
        // A plain owned member gets a null record and is never replaced.
        const OwnedKeys *record = owned.owns(key) ? owned.recordAt(key) : &none;
        std::optional<QByteArray> replacement;
        if (record && now.isObject() && before.isObject())
            replacement = keepingUnownedText(value, *original, now.toObject(), before.toObject(), *record);
        else if (!owned.owns(key) && jsonValuesEqual(now, before) &&
                 fileio::withoutLayout(value) != fileio::withoutLayout(*original))
            replacement = original->toByteArray();
        if (replacement && *replacement != value) {
            result.append(copied, value.data() - copied);
            result.append(*replacement);
            copied = value.data() + value.size();
        }
        return true;
    });
    if (!walked || !reader.atEnd())
        return std::nullopt;
    result.append(copied, written.data() + written.size() - copied);
    return result;
}

// The serialised `merged` with the values only the file's writer knows kept as their bytes.
QByteArray serializedKeepingFileText(const QJsonObject &merged, const QByteArray &file, const QJsonObject &fileObject)
{
    const QByteArray written = serializeConfigJSON(merged);
    // When either text cannot be walked, the plain serialisation is used.
    return keepingUnownedText(written, file, merged, fileObject, ownedConfigKeys()).value_or(written);
}

} // namespace

QByteArray serializeConfigJSON(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted, so the output lists members in key order, whatever order
    // the file had.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

const QList<QStringList> &coupledConfigKeyGroups()
{
    // Keys that move together in a merge: if local differs from base on any key of a group, the
    // whole group is taken from local.
    static const QList<QStringList> groups{
        {QStringLiteral("writing_cleanup_policy"), QStringLiteral("writing_cleanup_enabled"),
         QStringLiteral("writing_cleanup_model")},
        {QStringLiteral("whisper_retention_policy"), QStringLiteral("whisper_idle_timeout_seconds")},
        {QStringLiteral("n_threads_policy"), QStringLiteral("n_threads")},
    };
    return groups;
}

const QStringList &normalizedConfigKeys()
{
    // After a merge, these keys are taken from the normaliser's output, or removed when it lacks
    // them.
    static const QStringList keys{
        QStringLiteral("writing_cleanup_policy"),
        QStringLiteral("writing_cleanup_enabled"),
        QStringLiteral("writing_cleanup_model"),
        QStringLiteral("whisper_retention_policy"),
        QStringLiteral("whisper_idle_timeout_seconds"),
        QStringLiteral("whisper_residency_policy_version"),
        QStringLiteral("n_threads_policy"),
        QStringLiteral("n_threads"),
    };
    return keys;
}

std::optional<QByteArray> threeWayMergeJSON(const QJsonObject &local, const QJsonObject &base, const MaybeBytes &remote,
                                            const ConfigNormalizer &normalize)
{
    std::optional<QJsonObject> parsed;
    if (remote)
        parsed = json::parseObject(*remote);
    // An unreadable file merges as if it still held the base.
    QJsonObject result = parsed ? *parsed : base;

    mergeJSONObjects(local, base, result);

    for (const QStringList &group : coupledConfigKeyGroups()) {
        bool unchanged = true;
        for (const QString &key : group) {
            const auto l = local.constFind(key);
            const auto b = base.constFind(key);
            // A key missing from either side marks the group as changed. For example, if local
            // turns writing_cleanup_enabled on, the policy and model come from local too,
            // overriding an edit the file made to the model.
            if (l == local.constEnd() || b == base.constEnd() || !jsonValuesEqual(l.value(), b.value())) {
                unchanged = false;
                break;
            }
        }
        if (unchanged)
            continue;
        for (const QString &key : group) {
            const auto l = local.constFind(key);
            if (l == local.constEnd())
                result.remove(key);
            else
                result.insert(key, l.value());
        }
    }

    if (normalize) {
        // If the merged text does not decode, the merged values are kept as they are.
        if (const auto normalized = normalize(serializeConfigJSON(result))) {
            for (const QString &key : normalizedConfigKeys()) {
                const auto n = normalized->constFind(key);
                if (n == normalized->constEnd())
                    result.remove(key);
                else
                    result.insert(key, n.value());
            }
        }
    }
    // Only a parsed file has text to keep; otherwise plain serialisation is returned.
    return parsed ? serializedKeepingFileText(result, *remote, *parsed) : serializeConfigJSON(result);
}

ConfigFileResult<QByteArray> normalizeConfigFile(const MaybeBytes &current)
{
    // An existing file that loadConfig does not ask to persist comes back byte for byte, so
    // writeConfigIfUnchanged writes nothing. A missing file is encoded from the loaded
    // configuration, which creates it.
    const ConfigLoadResult loaded = loadConfig(current);
    if (current && !loaded.shouldPersist)
        return *current;
    auto merged = mergeConfigIntoFileJSON(loaded.config, current);
    if (!merged)
        return ConfigFileError::of(QuillmereConfigPersistenceError::invalidEncoding);
    return *merged;
}

std::optional<QByteArray> mergeConfigIntoFileJSON(const QuillmereAppConfig &config, const MaybeBytes &existing)
{
    std::optional<QJsonObject> parsed;
    if (existing)
        parsed = json::parseObject(*existing);
    // An unparseable file starts from an empty object, so its unknown members are not carried
    // over.
    const QJsonObject file = parsed.value_or(QJsonObject{});
    const QJsonObject merged = replacingOwnedKeys(encodePersistableConfig(config), file, ownedConfigKeys());
    return parsed ? serializedKeepingFileText(merged, *existing, file) : serializeConfigJSON(merged);
}

std::optional<QByteArray> threeWayMergeConfigJSON(const QuillmereAppConfig &local, const QuillmereAppConfig &base,
                                                  const MaybeBytes &remote)
{
    return threeWayMergeJSON(encodePersistableConfig(local), encodePersistableConfig(base), remote,
                             [](const QByteArray &serialized) -> std::optional<QJsonObject> {
                                 // The normaliser decodes the merged text and encodes it again, so
                                 // the normalised keys take the values the model itself would
                                 // write.
                                 const auto decoded = decodeAppConfig(serialized);
                                 if (!decoded)
                                     return std::nullopt;
                                 return encodePersistableConfig(*decoded);
                             });
}

ConfigDiskState readConfigDiskState(const QString &path, const LockWait &wait, bool *lockBusy)
{
    // Normalises under the lock. With `lockBusy` it reports whether the lock was only busy
    // (timeout or cancellation) rather than failed.
    const auto locked = withConfigFileLock(
        path, [&] { return writeConfigIfUnchanged(path, normalizeConfigFile); }, wait);
    if (lockBusy)
        *lockBusy = !locked && (locked.error().code == ETIMEDOUT || locked.error().code == ECANCELED);
    if (locked)
        return {loadConfig(locked.value()).config, locked.value()};
    // Any failure under the lock, including a failed write, falls back to an unlocked read. If
    // that read fails as well, the data is absent and loadConfig's result for no file is returned.
    auto unlocked = readConfigFile(path);
    if (!unlocked)
        fileio::logIfOverReadCap(path, fileio::kConfigurationFile.maxBytes,
                                 Failure{unlocked.error().code, unlocked.error().message});
    const MaybeBytes data = unlocked ? unlocked.value() : MaybeBytes{};
    return {loadConfig(data).config, data};
}

ConfigFileResult<QByteArray> saveConfigMerging(const QString &path, const QuillmereAppConfig &local,
                                               const QuillmereAppConfig &base, const LockWait &wait)
{
    return withConfigFileLock(
        path,
        [&] {
            // The merge runs again on every fresh read, so a retry merges against the newest file
            // bytes rather than reusing an old result.
            return writeConfigIfUnchanged(path, [&](const MaybeBytes &remote) -> ConfigFileResult<QByteArray> {
                auto merged = threeWayMergeConfigJSON(local, base, remote);
                if (!merged)
                    return ConfigFileError::of(QuillmereConfigPersistenceError::invalidEncoding);
                return *merged;
            });
        },
        wait);
}

QStringList changedConfigKeys(const QuillmereAppConfig &local, const QuillmereAppConfig &base)
{
    // Only top-level members are compared: a change inside shortcuts reports "shortcuts". Added,
    // changed and removed keys are all listed, sorted.
    const QJsonObject edited = encodePersistableConfig(local);
    const QJsonObject before = encodePersistableConfig(base);
    QStringList keys;
    for (auto it = edited.constBegin(); it != edited.constEnd(); ++it) {
        if (!before.contains(it.key()) || !jsonValuesEqual(it.value(), before.value(it.key())))
            keys.append(it.key());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!edited.contains(it.key()))
            keys.append(it.key());
    }
    keys.sort();
    return keys;
}

} // namespace quillmere
