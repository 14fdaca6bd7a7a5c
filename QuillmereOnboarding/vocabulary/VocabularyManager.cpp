#include "vocabulary/VocabularyManager.h"

#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileChangeWatch.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyLearning.h"
#include "vocabulary/VocabularyNormalization.h"
#include "vocabulary/VocabularyPendingEdits.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quillmere {

VocabularyError VocabularyError::newerSchema()
{
    return vocabulary(kNewerSchema, QStringLiteral("This vocabulary was created by a newer version of Quillmere."));
}

VocabularyError VocabularyError::unreadableFile()
{
    return vocabulary(kUnreadableFile,
                      QStringLiteral("Quillmere couldn\u2019t read your vocabulary file, so it left it unchanged."));
}

VocabularyError VocabularyError::posix(int code)
{
    return {Domain::posix, code, QString::fromLocal8Bit(std::strerror(code))};
}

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

// The main file's bytes as last read or written here (their size and two hashes) and
// the document they hold, normalised: an edit or reload that finds the same bytes again
// skips the decode. Shared by the GUI thread's reads and the file worker.
struct VocabularyManager::KnownDocument {
    QMutex mutex;
    qsizetype size = -1;
    std::array<size_t, 2> hashes{};
    VocabularyDocument document;

    static std::array<size_t, 2> hashesOf(const QByteArray &bytes)
    {
        return {qHash(QByteArrayView(bytes), 0), qHash(QByteArrayView(bytes), 0x9e3779b97f4a7c15ULL)};
    }
    std::optional<VocabularyDocument> documentFor(const QByteArray &bytes)
    {
        const QMutexLocker locker(&mutex);
        if (bytes.size() != size || hashesOf(bytes) != hashes)
            return std::nullopt;
        return document;
    }
    void remember(const QByteArray &bytes, const VocabularyDocument &normalized)
    {
        const auto h = hashesOf(bytes);
        const QMutexLocker locker(&mutex);
        size = bytes.size();
        hashes = h;
        document = normalized;
    }
};

namespace {

// With `known`, the document comes back normalised, and bytes seen before are not decoded.
DocumentFileRead readDocumentFile(const QString &path, VocabularyManager::KnownDocument *known = nullptr)
{
    const auto bytes = fileio::read(path, fileio::kDocumentFile);
    if (!bytes)
        return {std::nullopt, true, bytes.error().message};
    if (!bytes.value())
        return {};
    if (known) {
        if (auto document = known->documentFor(*bytes.value()))
            return {std::move(document), true, {}, true};
    }
    auto document = decodeVocabularyDocument(*bytes.value());
    if (!document)
        return {std::nullopt, true, QStringLiteral("not a JSON object")};
    if (!known)
        return {std::move(document), true, {}};
    normalizeVocabularyDocument(*document);
    known->remember(*bytes.value(), *document);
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

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

bool fileExists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// The main file, else the backup; `unreadable` as readVocabularyDocument gives it.
DocumentFileRead readMainOrBackup(const QString &vocabularyPath, const QString &backupPath, bool *unreadable,
                                  VocabularyManager::KnownDocument *known)
{
    if (unreadable)
        *unreadable = false;
    DocumentFileRead read = readDocumentFile(vocabularyPath, known);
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

// readVocabularyDocument, normalised; the main file's bytes go through `known`.
VocabularyDocument readNormalizedDocument(const QString &vocabularyPath, const QString &backupPath, bool *unreadable,
                                          VocabularyManager::KnownDocument *known)
{
    DocumentFileRead read = readMainOrBackup(vocabularyPath, backupPath, unreadable, known);
    if (!read.document)
        return defaultVocabularyDocument();
    if (!read.normalized)
        normalizeVocabularyDocument(*read.document);
    return std::move(*read.document);
}

} // namespace

VocabularyDocument readVocabularyDocument(const QString &vocabularyPath, const QString &backupPath, bool *unreadable)
{
    DocumentFileRead read = readMainOrBackup(vocabularyPath, backupPath, unreadable, nullptr);
    return read.document ? std::move(*read.document) : defaultVocabularyDocument();
}

namespace {

// The save of a document already in canonical form, as `bytes`.
VocabularyStatus writeDocumentBytes(const QByteArray &bytes, const QString &vocabularyPath, const QString &backupPath)
{
    for (const QString &path : {vocabularyPath, backupPath}) {
        errno = 0;
        if (!fileio::writeFileAtomically(path, bytes, mode_t(0600)))
            return VocabularyError::posix(errno != 0 ? errno : EIO);
    }
    return std::nullopt;
}

} // namespace

VocabularyStatus saveVocabularyDocument(const VocabularyDocument &document, const QString &vocabularyPath,
                                        const QString &backupPath)
{
    if (document.schemaVersion > kCurrentVocabularySchemaVersion)
        return VocabularyError::newerSchema();
    VocabularyDocument copy = document;
    normalizeVocabularyDocument(copy);
    return writeDocumentBytes(serializeVocabularyDocument(copy), vocabularyPath, backupPath);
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

namespace {

// Whether a legacy document should be copied, and the document.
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

// Under the lock, and only while the main file is still missing, so a document the
// runtime has just written is never replaced. The default document only when there is
// no backup: one that is there but cannot be read is never replaced.
void recreateMissingMainUnderLock(const VocabularyPaths &paths)
{
    if (fileExists(paths.vocabulary))
        return;
    const DocumentFileRead backup = readDocumentFile(paths.backup);
    if (backup.exists && !backup.document) {
        logUnreadable(paths.backup, backup.failure);
        return;
    }
    saveVocabularyDocument(backup.document.value_or(defaultVocabularyDocument()), paths.vocabulary, paths.backup);
}

// Takes the lock in waits of `wait.limit`, calling `onBusy` after each one that ran out,
// until it has it or the wait is cancelled.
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

} // namespace

namespace {

// The manager went (a quit) while another process still held the lock.
template<typename Task>
void keepForNextStart(const VocabularyPaths &paths, const Task &task)
{
    if (!task.record) {
        qWarning().noquote() << QStringLiteral("Another process still held %1 when Quillmere quit; %2 stays for the "
                                               "next start")
                                    .arg(paths.lock, task.description);
        return;
    }
    errno = 0;
    QString setAside;
    const bool kept = !paths.pending.isEmpty() && keepPendingVocabularyEdit(paths.pending, *task.record, &setAside);
    if (!setAside.isEmpty())
        qWarning().noquote() << QStringLiteral("Vocabulary edits kept in %1 cannot be read or added to; that file "
                                               "is kept as %2, as it was")
                                    .arg(paths.pending, setAside);
    if (kept) {
        qWarning().noquote() << QStringLiteral("Another process still held %1 when Quillmere quit; kept %2 in %3 "
                                               "for the next start")
                                    .arg(paths.lock, task.description, paths.pending);
        return;
    }
    qWarning().noquote() << QStringLiteral("A vocabulary edit was not saved (%1): another process still held %2 "
                                           "when Quillmere quit, and %3 could not be written (%4)")
                                .arg(task.description, paths.lock, paths.pending,
                                     QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)));
}

} // namespace

double vocabularyFileMtime(const QString &path)
{
    return fileio::modificationTime(path);
}

struct VocabularyManager::EditOutcome {
    VocabularyStatus status;
    bool saved = false;
    double mtime = 0;
    bool automaticLearningEnabled = true;
    QList<VocabularyEntry> shown;
};

VocabularyManager::VocabularyManager(QObject *parent)
    : VocabularyManager(VocabularyPaths::shared(), Timing(), parent)
{
}

VocabularyManager::VocabularyManager(const VocabularyPaths &paths, Timing timing, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_timing(timing)
    , m_known(std::make_shared<KnownDocument>())
{
    m_fileQueue.setMaxThreadCount(1);
    m_fileQueue.setObjectName(QStringLiteral("quillmere.vocabulary.files"));
    if (const auto legacy = legacyDocumentToMigrate(m_paths.vocabulary, m_paths.legacy)) {
        fileio::ensureDirectory(folderOf(m_paths.vocabulary));
        const VocabularyPaths p = m_paths;
        runUpkeepUnderLock([p, legacy = *legacy] { copyLegacyUnderLock(legacy, p.vocabulary, p.backup); },
                           [this] { reloadVocabularyIfChanged(); });
    }
    recreateMissingMainFile();
    loadInBackground();
    removeLeftoversInBackground();
    // The poll is the watch's fallback, or all there is without the watch.
    m_watch = new FileChangeWatch({m_paths.vocabulary}, m_timing.pollInterval, m_timing.watchFile, this);
    connect(m_watch, &FileChangeWatch::changed, this, &VocabularyManager::onWatchedFileChanged);
    m_watch->start();
    applyPendingEdits();
}

VocabularyManager::~VocabularyManager()
{
    if (m_pendingEdits > 0)
        m_fileQueue.waitForDone(int(m_timing.quitWait.count()));
    m_stopLockWaits->store(true);
    m_fileQueue.waitForDone();
}

void VocabularyManager::publishVocabularyDocument(const VocabularyDocument &source)
{
    VocabularyDocument document = source;
    normalizeVocabularyDocument(document);
    publishNormalizedDocument(document);
}

void VocabularyManager::publishNormalizedDocument(const VocabularyDocument &document)
{
    publish(document.automaticLearningEnabled, displayedVocabularyEntries(document));
}

void VocabularyManager::publish(bool automaticLearningEnabled, QList<VocabularyEntry> shown)
{
    m_automaticLearningEnabled = automaticLearningEnabled;
    emit automaticLearningEnabledChanged();
    m_entries = std::move(shown);
    m_listLayout.reset();
    emit entriesChanged();
}

const std::shared_ptr<const VocabularyListLayout> &VocabularyManager::listLayout()
{
    if (!m_listLayout)
        m_listLayout = std::make_shared<const VocabularyListLayout>(m_entries);
    return m_listLayout;
}

// Ten thousand entries take tens of milliseconds to decode and order: on the worker,
// after any upkeep queued there, and before any edit.
void VocabularyManager::loadInBackground()
{
    const VocabularyPaths paths = m_paths;
    m_fileQueue.start([this, paths, known = m_known, stop = m_stopLockWaits] {
        EditOutcome outcome;
        // Taken first: a write during the read is seen as a change afterwards.
        outcome.mtime = vocabularyFileMtime(paths.vocabulary);
        const VocabularyDocument document =
            readNormalizedDocument(paths.vocabulary, paths.backup, nullptr, known.get());
        outcome.automaticLearningEnabled = document.automaticLearningEnabled;
        outcome.shown = displayedVocabularyEntries(document);
        if (stop->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome)]() mutable {
                m_lastMtime = outcome.mtime;
                m_loaded = true;
                publish(outcome.automaticLearningEnabled, std::move(outcome.shown));
                if (std::exchange(m_reloadAfterLoad, false))
                    reloadVocabularyIfChanged();
            },
            Qt::QueuedConnection);
    });
}

// The temporary files of writes killed before their rename, once per start, on the
// worker and under the lock (every write of the document takes it). Only when the lock is
// free at once: with it held, the next start looks again.
void VocabularyManager::removeLeftoversInBackground()
{
    const VocabularyPaths paths = m_paths;
    m_fileQueue.start([paths] {
        withExclusiveFileLock(
            paths.lock,
            [&paths] {
                for (const QString &path : {paths.vocabulary, paths.backup, paths.pending}) {
                    if (path.isEmpty())
                        continue;
                    for (const QString &removed : fileio::removeLeftoverTemporaries(path))
                        qInfo().noquote() << QStringLiteral("Removed %1, left by a vocabulary write that did not "
                                                            "finish")
                                                 .arg(removed);
                }
            },
            LockWait{std::chrono::milliseconds(0), nullptr});
    });
}

bool VocabularyManager::runUpkeepUnderLock(const std::function<void()> &body, std::function<void()> after)
{
    // Never a wait here: a lock that is not free at once is taken on the worker.
    const auto error = withExclusiveFileLock(m_paths.lock, body, LockWait{std::chrono::milliseconds(0), nullptr});
    if (!error || error->code != ETIMEDOUT)
        return true;
    const QString lockPath = m_paths.lock;
    const LockWait wait{m_timing.lockWait, m_stopLockWaits.get()};
    const auto stop = m_stopLockWaits;
    m_fileQueue.start([this, lockPath, body, wait, stop, after = std::move(after)] {
        withLockWaitingOn(lockPath, body, wait, nullptr);
        if (stop->load())
            return;
        QMetaObject::invokeMethod(this, after, Qt::QueuedConnection);
    });
    return false;
}

struct VocabularyManager::EditTask {
    Edit edit;
    // Names the edit in the log.
    QString description;
    // Kept for the next start when the edit cannot land before the manager goes.
    std::optional<VocabularyEditRecord> record;
    // Runs under the lock once the document is saved.
    std::function<void()> afterSave;
};

void VocabularyManager::withVocabularyLock(Edit edit, QObject *context, Completion done)
{
    runEdit({std::move(edit), QStringLiteral("a vocabulary edit"), std::nullopt, {}}, context, std::move(done));
}

void VocabularyManager::runRecordedEdit(const VocabularyEditRecord &record, QObject *context, Completion done)
{
    runEdit({[record](VocabularyDocument &document) -> VocabularyStatus {
                 applyVocabularyEdits(document, {record}, text::nowTimestamp());
                 return std::nullopt;
             },
             record.description(),
             record,
             {}},
            context, std::move(done));
}

constexpr qsizetype kNamedKeptEdits = 20;

// The edits a quit kept, checked as typed ones are, in one locked read-modify-write whose
// cost grows with the number of edits, not its square; the file goes once they are saved.
void VocabularyManager::applyPendingEdits()
{
    const QString pendingPath = m_paths.pending;
    if (pendingPath.isEmpty() || !fileExists(pendingPath))
        return;
    runEdit({[pendingPath](VocabularyDocument &document) -> VocabularyStatus {
                 const auto records = readPendingVocabularyEdits(pendingPath);
                 if (!records) {
                     qWarning().noquote() << QStringLiteral("Vocabulary edits kept in %1 cannot be read; the file "
                                                            "is left as it is")
                                                 .arg(pendingPath);
                     return VocabularyError::posix(EIO);
                 }
                 QList<VocabularyEditRecord> checked;
                 checked.reserve(records->size());
                 for (const VocabularyEditRecord &record : *records) {
                     auto edit = checkedVocabularyEdit(record);
                     if (!edit) {
                         qWarning().noquote() << QStringLiteral("A vocabulary edit kept at the last quit is dropped "
                                                                "(%1): %2")
                                                     .arg(record.description(), edit.error().message);
                         continue;
                     }
                     // The first ones by name; thousands of lines would bury the rest of the log.
                     if (checked.size() < kNamedKeptEdits)
                         qInfo().noquote() << QStringLiteral("Applying a vocabulary edit kept at the last quit: %1")
                                                  .arg(edit.value().description());
                     checked.append(std::move(edit.value()));
                 }
                 if (checked.size() > kNamedKeptEdits)
                     qInfo().noquote() << QStringLiteral("Applying %1 more vocabulary edits kept at the last quit")
                                              .arg(checked.size() - kNamedKeptEdits);
                 applyVocabularyEdits(document, checked, text::nowTimestamp());
                 return std::nullopt;
             },
             QStringLiteral("the vocabulary edits kept at the last quit"), std::nullopt,
             [pendingPath] { QFile::remove(pendingPath); }},
            nullptr, {});
}

void VocabularyManager::runEdit(EditTask task, QObject *context, Completion done)
{
    ++m_pendingEdits;
    const VocabularyPaths paths = m_paths;
    const LockWait wait{m_timing.lockWait, m_stopLockWaits.get()};
    const auto stop = m_stopLockWaits;
    const bool hasContext = context != nullptr;
    QPointer<QObject> receiver(context);
    m_fileQueue.start([this, paths, task = std::move(task), wait, stop, hasContext, receiver, known = m_known,
                       done = std::move(done)]() mutable {
        EditOutcome outcome;
        errno = 0;
        if (!fileio::ensureDirectory(folderOf(paths.vocabulary))) {
            outcome.status = VocabularyError::posix(errno != 0 ? errno : EIO);
        } else {
            bool announced = false;
            const auto lockError = withLockWaitingOn(
                paths.lock,
                [&] {
                    // Read afresh under the lock: the runtime may have written since. Bytes
                    // this manager read or wrote last are not decoded again.
                    bool unreadable = false;
                    VocabularyDocument document =
                        readNormalizedDocument(paths.vocabulary, paths.backup, &unreadable, known.get());
                    if (unreadable) {
                        outcome.status = VocabularyError::unreadableFile();
                        return;
                    }
                    if (document.schemaVersion > kCurrentVocabularySchemaVersion) {
                        outcome.status = VocabularyError::newerSchema();
                        return;
                    }
                    if ((outcome.status = task.edit(document)))
                        return;
                    normalizeVocabularyDocument(document);
                    const QByteArray bytes = serializeVocabularyDocument(document);
                    if ((outcome.status = writeDocumentBytes(bytes, paths.vocabulary, paths.backup)))
                        return;
                    known->remember(bytes, document);
                    if (task.afterSave)
                        task.afterSave();
                    outcome.saved = true;
                    outcome.mtime = vocabularyFileMtime(paths.vocabulary);
                    outcome.automaticLearningEnabled = document.automaticLearningEnabled;
                    outcome.shown = displayedVocabularyEntries(document);
                },
                wait,
                [&] {
                    if (std::exchange(announced, true))
                        return;
                    qInfo().noquote() << QStringLiteral("Another process holds %1; %2 waits for it")
                                             .arg(paths.lock, task.description);
                    QMetaObject::invokeMethod(
                        this, [this] { setWaitingForLock(true); }, Qt::QueuedConnection);
                });
            if (lockError && lockError->code == ECANCELED) {
                keepForNextStart(paths, task);
                return;
            }
            if (lockError)
                outcome.status = VocabularyError::posix(EIO);
        }
        if (stop->load() && !outcome.saved)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome), hasContext, receiver, done = std::move(done)]() mutable {
                finishEdit(outcome);
                if (done && (!hasContext || receiver))
                    done(outcome.status);
            },
            Qt::QueuedConnection);
    });
}

void VocabularyManager::finishEdit(EditOutcome &outcome)
{
    --m_pendingEdits;
    if (m_pendingEdits == 0)
        setWaitingForLock(false);
    if (!outcome.saved)
        return;
    m_lastMtime = outcome.mtime;
    publish(outcome.automaticLearningEnabled, std::move(outcome.shown));
}

void VocabularyManager::setWaitingForLock(bool waiting)
{
    if (waiting == m_waitingForLock || (waiting && m_pendingEdits == 0))
        return;
    m_waitingForLock = waiting;
    emit waitingForLockChanged(waiting);
}

void VocabularyManager::recreateMissingMainFile()
{
    fileio::ensureDirectory(folderOf(m_paths.vocabulary));
    if (!fileExists(m_paths.vocabulary) && !m_recreatingMainFile) {
        const VocabularyPaths paths = m_paths;
        m_recreatingMainFile = !runUpkeepUnderLock([paths] { recreateMissingMainUnderLock(paths); },
                                                   [this] { m_recreatingMainFile = false; });
    }
}

void VocabularyManager::onWatchedFileChanged()
{
    reloadVocabularyIfChanged();
    if (m_timing.watchFile)
        recreateMissingMainFile();
}

void VocabularyManager::reloadFromDisk()
{
    publishNormalizedDocument(readNormalizedDocument(m_paths.vocabulary, m_paths.backup, nullptr, m_known.get()));
}

void VocabularyManager::reloadVocabularyIfChanged()
{
    if (!m_loaded) {
        m_reloadAfterLoad = true;
        return;
    }
    // An edit under way publishes what it saved; a change after it is seen then.
    if (m_pendingEdits > 0)
        return;
    const double mtime = vocabularyFileMtime(m_paths.vocabulary);
    if (mtime == m_lastMtime)
        return;
    m_lastMtime = mtime;
    reloadFromDisk();
}

} // namespace quillmere
