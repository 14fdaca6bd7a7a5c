#include "vocabulary/VocabularyFiles.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/ReadBackSize.h"
#include "runtime_files/SharedPaths.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyNormalization.h"
#include "vocabulary/VocabularyPendingEdits.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

// The vocabulary's files as the manager reads and writes them, on its worker.
namespace quillmere {

VocabularyPaths VocabularyPaths::shared()
{
    return {paths::vocabularyFileURL(), paths::vocabularyBackupFileURL(), paths::vocabularyLockFileURL(),
            paths::legacyVocabularyFileURL(), paths::vocabularyPendingEditsFileURL()};
}

namespace {

// One file's read: its document, or whether a file is there that could not be read.
struct DocumentFileRead {
    std::optional<VocabularyDocument> document;
    bool exists = false;
    QString failure;
    bool normalized = false;
};

} // namespace

std::array<size_t, 2> KnownVocabularyDocument::hashesOf(const QByteArray &bytes)
{
    return {qHash(QByteArrayView(bytes), 0), qHash(QByteArrayView(bytes), 0x9e3779b97f4a7c15ULL)};
}

namespace {

std::optional<VocabularyDocument> handOver(KnownVocabularyDocument &known, bool take)
{
    if (!take)
        return known.document;
    VocabularyDocument document = std::move(known.document);
    known.document = {};
    known.size = -1;
    known.bytes = QByteArray();
    known.stamp.reset();
    return document;
}

} // namespace

std::optional<VocabularyDocument> KnownVocabularyDocument::documentFor(const fileio::FileStamp &current, bool take)
{
    const QMutexLocker locker(&mutex);
    if (!stamp || *stamp != current)
        return std::nullopt;
    return handOver(*this, take);
}

std::optional<VocabularyDocument> KnownVocabularyDocument::documentFor(const QByteArray &bytes,
                                                                       const std::optional<fileio::FileStamp> &settled,
                                                                       bool take)
{
    QByteArray kept;
    std::array<size_t, 2> keptHashes;
    {
        const QMutexLocker locker(&mutex);
        if (bytes.size() != size)
            return std::nullopt;
        kept = this->bytes;
        keptHashes = hashes;
    }
    // Comparing bytes still kept costs less than hashing them.
    if (kept.isNull() ? hashesOf(bytes) != keptHashes : bytes != kept)
        return std::nullopt;
    const QMutexLocker locker(&mutex);
    // Nothing else remembered meanwhile.
    const bool unchanged = kept.isNull() ? this->bytes.isNull() && hashes == keptHashes && size == bytes.size()
                                         : this->bytes.isSharedWith(kept);
    if (!unchanged)
        return std::nullopt;
    if (settled)
        stamp = settled;
    return handOver(*this, take);
}

void KnownVocabularyDocument::remember(const QByteArray &bytes, const VocabularyDocument &normalized,
                                       const std::optional<fileio::FileStamp> &settled)
{
    const QMutexLocker locker(&mutex);
    size = bytes.size();
    this->bytes = bytes;
    stamp = settled;
    document = normalized;
}

void KnownVocabularyDocument::settle()
{
    QByteArray kept;
    {
        const QMutexLocker locker(&mutex);
        kept = bytes;
    }
    if (kept.isNull())
        return;
    const auto h = hashesOf(kept);
    const QMutexLocker locker(&mutex);
    // Unless other bytes were remembered meanwhile.
    if (bytes.isSharedWith(kept)) {
        hashes = h;
        bytes = QByteArray();
    }
}

namespace {

// Coarse file-system clocks tick in up to a second or two.
constexpr time_t kStampSettleSeconds = 2;

// `stamp`, of a file unchanged through a read that started at `readStart`, when every
// later write must change it: its modification and change times lie far enough before
// the read that a write after it, even in the same coarse clock tick as the read, gives
// another change time (which no one can set back). Nothing otherwise.
std::optional<fileio::FileStamp> settledStamp(const std::optional<fileio::FileStamp> &stamp, timespec readStart)
{
    if (!stamp || stamp->modified.tv_sec + kStampSettleSeconds >= readStart.tv_sec ||
        stamp->changed.tv_sec + kStampSettleSeconds >= readStart.tv_sec)
        return std::nullopt;
    return stamp;
}

// With `known`, the document comes back normalised; a file with the stamp it knows is not
// read, and bytes it knows are not decoded; the bytes decoded are remembered unless the
// document is taken.
DocumentFileRead readDocumentFile(const QString &path, KnownVocabularyDocument *known = nullptr, bool take = false)
{
    if (known) {
        if (const auto current = fileio::currentStamp(path)) {
            if (auto document = known->documentFor(*current, take))
                return {std::move(document), true, {}, true};
        }
    }
    timespec readStart{};
    ::clock_gettime(CLOCK_REALTIME, &readStart);
    std::optional<fileio::FileStamp> stamp;
    const auto bytes = fileio::readStamped(path, kVocabularyFile, &stamp);
    if (!bytes)
        return {std::nullopt, true, fileio::readFailureText(path, bytes.error())};
    if (!bytes.value())
        return {};
    const auto settled = settledStamp(stamp, readStart);
    if (known) {
        if (auto document = known->documentFor(*bytes.value(), settled, take))
            return {std::move(document), true, {}, true};
    }
    auto document = decodeVocabularyDocument(*bytes.value());
    if (!document)
        return {std::nullopt, true, QStringLiteral("not a JSON object")};
    if (!known)
        return {std::move(document), true, {}};
    normalizeVocabularyDocument(*document);
    if (!take)
        known->remember(*bytes.value(), *document, settled);
    return {std::move(document), true, {}, true};
}

// Once per path and reason: the poll reads the same broken file every few seconds.
void logUnreadable(const QString &path, const QString &failure)
{
    static QMutex mutex;
    static QSet<QString> logged;
    const QString line =
        QStringLiteral("Could not read the vocabulary file %1 (%2); it is left as it is").arg(path, failure);
    const QMutexLocker locker(&mutex);
    if (logged.contains(line))
        return;
    logged.insert(line);
    qWarning().noquote() << line;
}

} // namespace

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

bool fileExists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

namespace {

// The main file, else the backup; `unreadable` as readVocabularyDocument gives it.
DocumentFileRead readMainOrBackup(const QString &vocabularyPath, const QString &backupPath, bool *unreadable,
                                  KnownVocabularyDocument *known, bool take = false)
{
    if (unreadable)
        *unreadable = false;
    DocumentFileRead read = readDocumentFile(vocabularyPath, known, take);
    if (read.document)
        return read;
    const bool mainExists = read.exists;
    if (read.exists)
        logUnreadable(vocabularyPath, read.failure);
    read = readDocumentFile(backupPath);
    if (!read.document && read.exists)
        logUnreadable(backupPath, read.failure);
    // A save would replace what could not be read.
    if (!read.document && unreadable)
        *unreadable = mainExists || read.exists;
    return read;
}

} // namespace

VocabularyDocument readNormalizedDocument(const QString &vocabularyPath, const QString &backupPath, bool *unreadable,
                                          KnownVocabularyDocument *known, bool take)
{
    DocumentFileRead read = readMainOrBackup(vocabularyPath, backupPath, unreadable, known, take);
    if (!read.document)
        return defaultVocabularyDocument();
    if (!read.normalized)
        normalizeVocabularyDocument(*read.document);
    return std::move(*read.document);
}

VocabularyDocument readVocabularyDocument(const QString &vocabularyPath, const QString &backupPath, bool *unreadable)
{
    DocumentFileRead read = readMainOrBackup(vocabularyPath, backupPath, unreadable, nullptr);
    return read.document ? std::move(*read.document) : defaultVocabularyDocument();
}

std::optional<QByteArray> vocabularyFileBytes(const VocabularyDocument &normalized)
{
    return fileio::sizedForReadBack(kVocabularyMaxBytes, [&normalized](VocabularyLayout layout) {
        return serializeVocabularyDocument(normalized, layout);
    });
}

VocabularyStatus writeDocumentBytes(const QByteArray &bytes, const QString &vocabularyPath, const QString &backupPath)
{
    // One wait for the disk: the backup only matters while the main file cannot be read.
    errno = 0;
    if (!fileio::writeFileAtomically(vocabularyPath, bytes, mode_t(0600)))
        return VocabularyError::posix(errno != 0 ? errno : EIO);
    errno = 0;
    if (!fileio::writeBackupAtomically(backupPath, bytes, mode_t(0600)))
        return VocabularyError::posix(errno != 0 ? errno : EIO);
    return std::nullopt;
}

VocabularyStatus saveVocabularyDocument(const VocabularyDocument &document, const QString &vocabularyPath,
                                        const QString &backupPath)
{
    if (document.schemaVersion > kCurrentVocabularySchemaVersion)
        return VocabularyError::newerSchema();
    VocabularyDocument copy = document;
    normalizeVocabularyDocument(copy);
    const auto bytes = vocabularyFileBytes(copy);
    if (!bytes)
        return VocabularyError::posix(EFBIG);
    return writeDocumentBytes(*bytes, vocabularyPath, backupPath);
}

QList<VocabularyEntry> displayedVocabularyEntries(const VocabularyDocument &document)
{
    QList<const VocabularyEntry *> shown;
    shown.reserve(document.entries.size());
    for (const VocabularyEntry &entry : document.entries) {
        // Learning from a report writes explicit entries of up to two words ("John Smith"),
        // which the runtime applies: they are shown like observed phrases, so the user
        // can see and remove them.
        const bool phrase = entry.source == QLatin1String("observed") || entry.source == QLatin1String("explicit");
        const bool displayable = phrase ? isObservedVocabularyPhrase(entry.replacementWord)
                                        : isSingleVocabularyWord(entry.replacementWord, false);
        if (displayable)
            shown.append(&entry);
    }
    // Latest first: updated, then created; ties keep document order. The texts are
    // compared in place: hashing and ranking them first costs more than it saves.
    std::stable_sort(shown.begin(), shown.end(), [](const VocabularyEntry *a, const VocabularyEntry *b) {
        if (const int updated = text::compareScalars(a->updatedAt, b->updatedAt))
            return updated > 0;
        return text::compareScalars(a->createdAt, b->createdAt) > 0;
    });
    QList<VocabularyEntry> ordered;
    ordered.reserve(shown.size());
    for (const VocabularyEntry *entry : std::as_const(shown))
        ordered.append(*entry);
    return ordered;
}

std::optional<VocabularyDocument> legacyDocumentToMigrate(const QString &vocabularyPath, const QString &legacyPath)
{
    if (vocabularyPath == legacyPath || fileExists(vocabularyPath))
        return std::nullopt;
    return readDocumentFile(legacyPath).document;
}

void copyLegacyUnderLock(const VocabularyDocument &legacy, const QString &vocabularyPath, const QString &backupPath)
{
    if (!fileExists(vocabularyPath))
        saveVocabularyDocument(legacy, vocabularyPath, backupPath);
}

void recreateMissingMainUnderLock(const VocabularyPaths &paths)
{
    if (fileExists(paths.vocabulary))
        return;
    DocumentFileRead backup = readDocumentFile(paths.backup);
    if (backup.exists && !backup.document) {
        logUnreadable(paths.backup, backup.failure);
        return;
    }
    // As saveVocabularyDocument(), normalising the backup's entries in place, not a copy.
    VocabularyDocument document = backup.document ? std::move(*backup.document) : defaultVocabularyDocument();
    if (document.schemaVersion > kCurrentVocabularySchemaVersion)
        return;
    normalizeVocabularyDocument(document);
    // One too large to read back is not written: the backup stays what is read.
    if (const auto bytes = vocabularyFileBytes(document))
        writeDocumentBytes(*bytes, paths.vocabulary, paths.backup);
}

std::optional<ConfigFileError> withLockWaitingOn(const QString &lockPath, const std::function<void()> &body,
                                                 const LockWait &wait, const std::function<void()> &onBusy)
{
    for (;;) {
        auto error = withExclusiveFileLock(lockPath, body, wait);
        if (!error || error->code != ETIMEDOUT)
            return error;
        if (onBusy)
            onBusy();
    }
}

void keepForNextStart(const VocabularyPaths &paths, const QList<EditCutByQuit> &edits, const QString &why)
{
    QList<VocabularyEditRecord> records;
    for (const EditCutByQuit &edit : edits) {
        if (edit.record)
            records.append(*edit.record);
        else
            qWarning().noquote() << QStringLiteral("%1; left for the next start: %2").arg(why, edit.description);
    }
    if (records.isEmpty())
        return;
    errno = 0;
    QString setAside;
    const bool kept = !paths.pending.isEmpty() && keepPendingVocabularyEdits(paths.pending, records, &setAside);
    const QString failure = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    if (!setAside.isEmpty())
        qWarning().noquote() << QStringLiteral("Vocabulary edits kept in %1 cannot be read or added to; that file "
                                               "is kept as %2, as it was")
                                    .arg(paths.pending, setAside);
    for (const EditCutByQuit &edit : edits) {
        if (!edit.record)
            continue;
        if (kept)
            qWarning().noquote()
                << QStringLiteral("%1; kept %2 in %3 for the next start").arg(why, edit.description, paths.pending);
        else
            qWarning().noquote() << QStringLiteral("A vocabulary edit was not saved (%1). %2, and %3 could not be "
                                                   "written (%4)")
                                        .arg(edit.description, why, paths.pending, failure);
    }
}

double vocabularyFileMtime(const QString &path)
{
    return fileio::modificationTime(path);
}

} // namespace quillmere
