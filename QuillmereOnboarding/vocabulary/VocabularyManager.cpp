#include "vocabulary/VocabularyManager.h"

#include "runtime_files/ConfigPersistence.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEdits.h"
#include "vocabulary/VocabularyNormalization.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThreadPool>

#include <algorithm>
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

QString VocabularyError::domainName() const
{
    return domain == Domain::vocabulary ? QStringLiteral("QuillmereVocabulary") : QStringLiteral("NSPOSIXErrorDomain");
}

VocabularyPaths VocabularyPaths::shared()
{
    return {paths::vocabularyFileURL(), paths::vocabularyBackupFileURL(), paths::vocabularyLockFileURL(),
            paths::legacyVocabularyFileURL()};
}

namespace {

std::optional<VocabularyDocument> readDocumentFile(const QString &path)
{
    const auto bytes = fileio::readFile(path);
    if (!bytes)
        return std::nullopt;
    return decodeVocabularyDocument(*bytes);
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

bool fileExists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Entries in display order: updated, then created, latest first, by code point.
bool displayedBefore(const VocabularyEntry &a, const VocabularyEntry &b)
{
    const int updated = text::compareScalars(a.updatedAt, b.updatedAt);
    if (updated != 0)
        return updated > 0;
    return text::compareScalars(a.createdAt, b.createdAt) > 0;
}

} // namespace

VocabularyDocument readVocabularyDocument(const QString &vocabularyPath, const QString &backupPath, bool *unreadable)
{
    if (unreadable)
        *unreadable = false;
    if (auto document = readDocumentFile(vocabularyPath))
        return std::move(*document);
    if (auto document = readDocumentFile(backupPath))
        return std::move(*document);
    if (unreadable)
        *unreadable = fileExists(vocabularyPath);
    return defaultVocabularyDocument();
}

namespace {

// The save of a document already in canonical form.
VocabularyStatus writeNormalizedDocument(const VocabularyDocument &document, const QString &vocabularyPath,
                                         const QString &backupPath)
{
    const QByteArray bytes = serializeVocabularyDocument(document);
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
    return writeNormalizedDocument(copy, vocabularyPath, backupPath);
}

QList<VocabularyEntry> displayedVocabularyEntries(const VocabularyDocument &document)
{
    QList<VocabularyEntry> shown;
    shown.reserve(document.entries.size());
    for (const VocabularyEntry &entry : document.entries) {
        // Learning from a report writes explicit entries of up to two words ("John Smith"),
        // which the runtime applies: they are shown like observed phrases, so the user
        // can see and remove them.
        const bool phrase = entry.source == QLatin1String("observed") || entry.source == QLatin1String("explicit");
        const bool displayable = phrase ? isObservedVocabularyPhrase(entry.replacementWord)
                                        : isSingleVocabularyWord(entry.replacementWord, false);
        if (displayable)
            shown.append(entry);
    }
    std::stable_sort(shown.begin(), shown.end(), displayedBefore);
    return shown;
}

void migrateLegacyVocabulary(const QString &vocabularyPath, const QString &backupPath, const QString &lockPath,
                             const QString &legacyPath)
{
    if (vocabularyPath == legacyPath || fileExists(vocabularyPath))
        return;
    const auto legacy = readDocumentFile(legacyPath);
    if (!legacy)
        return;
    fileio::ensureDirectory(folderOf(vocabularyPath));
    withExclusiveFileLock(lockPath, [&] {
        if (!fileExists(vocabularyPath))
            saveVocabularyDocument(*legacy, vocabularyPath, backupPath);
    });
}

double vocabularyFileMtime(const QString &path)
{
    return fileio::modificationTime(path);
}

VocabularyManager::VocabularyManager(QObject *parent)
    : VocabularyManager(VocabularyPaths::shared(), Timing(), parent)
{
}

VocabularyManager::VocabularyManager(const VocabularyPaths &paths, Timing timing, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_timing(timing)
{
    migrateLegacyVocabulary(m_paths.vocabulary, m_paths.backup, m_paths.lock, m_paths.legacy);
    VocabularyDocument document = readVocabularyDocument(m_paths.vocabulary, m_paths.backup);
    normalizeVocabularyDocument(document);
    publishNormalizedDocument(document);
    m_lastMtime = vocabularyFileMtime(m_paths.vocabulary);
    startVocabularyWatcher();
    startVocabularyPolling();
}

VocabularyManager::~VocabularyManager() = default;

void VocabularyManager::publishVocabularyDocument(const VocabularyDocument &source)
{
    VocabularyDocument document = source;
    normalizeVocabularyDocument(document);
    publishNormalizedDocument(document);
}

void VocabularyManager::publishNormalizedDocument(const VocabularyDocument &document)
{
    QList<VocabularyEntry> shown = displayedVocabularyEntries(document);
    m_automaticLearningEnabled = document.automaticLearningEnabled;
    emit automaticLearningEnabledChanged();
    m_entries = std::move(shown);
    emit entriesChanged();
}

VocabularyStatus VocabularyManager::withVocabularyLock(const Edit &edit)
{
    errno = 0;
    if (!fileio::ensureDirectory(folderOf(m_paths.vocabulary)))
        return VocabularyError::posix(errno != 0 ? errno : EIO);
    VocabularyStatus status;
    const auto lockError = withExclusiveFileLock(m_paths.lock, [&] {
        bool unreadable = false;
        VocabularyDocument document = readVocabularyDocument(m_paths.vocabulary, m_paths.backup, &unreadable);
        if (unreadable) {
            status = VocabularyError::unreadableFile();
            return;
        }
        normalizeVocabularyDocument(document);
        if (document.schemaVersion > kCurrentVocabularySchemaVersion) {
            status = VocabularyError::newerSchema();
            return;
        }
        if ((status = edit(document)))
            return;
        normalizeVocabularyDocument(document);
        if ((status = writeNormalizedDocument(document, m_paths.vocabulary, m_paths.backup)))
            return;
        m_lastMtime = vocabularyFileMtime(m_paths.vocabulary);
        publishNormalizedDocument(document);
    });
    if (lockError)
        return VocabularyError::posix(EIO);
    return status;
}

void VocabularyManager::startVocabularyWatcher()
{
    fileio::ensureDirectory(folderOf(m_paths.vocabulary));
    if (!fileExists(m_paths.vocabulary)) {
        // Under the lock, and only if still missing, so a document the runtime has just
        // written is never replaced.
        withExclusiveFileLock(m_paths.lock, [&] {
            if (fileExists(m_paths.vocabulary))
                return;
            VocabularyDocument document = readDocumentFile(m_paths.backup).value_or(defaultVocabularyDocument());
            saveVocabularyDocument(document, m_paths.vocabulary, m_paths.backup);
        });
    }
    if (!m_timing.watchFile)
        return;
    if (!m_fileWatcher) {
        m_fileWatcher = new QFileSystemWatcher(this);
        connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, [this] {
            reloadVocabularyIfChanged();
            startVocabularyWatcher();
        });
    }
    // A replaced file drops out of the watch; watch the path afresh.
    if (!m_fileWatcher->files().isEmpty())
        m_fileWatcher->removePaths(m_fileWatcher->files());
    if (fileExists(m_paths.vocabulary))
        m_fileWatcher->addPath(m_paths.vocabulary);
}

void VocabularyManager::startVocabularyPolling()
{
    m_pollTimer.setInterval(m_timing.pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &VocabularyManager::pollVocabularyFile);
    m_pollTimer.start();
}

void VocabularyManager::reloadFromDisk()
{
    VocabularyDocument document = readVocabularyDocument(m_paths.vocabulary, m_paths.backup);
    normalizeVocabularyDocument(document);
    publishNormalizedDocument(document);
}

void VocabularyManager::reloadVocabularyIfChanged()
{
    const double mtime = vocabularyFileMtime(m_paths.vocabulary);
    if (mtime == m_lastMtime)
        return;
    m_lastMtime = mtime;
    reloadFromDisk();
}

void VocabularyManager::pollVocabularyFile()
{
    if (m_isPollingFile)
        return;
    m_isPollingFile = true;
    // The answer is posted to the application object and checks there, on the main
    // thread, that the manager still exists.
    QPointer<VocabularyManager> self(this);
    const QString path = m_paths.vocabulary;
    QThreadPool::globalInstance()->start([self, path] {
        const double mtime = vocabularyFileMtime(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, mtime] {
                if (!self)
                    return;
                if (mtime != self->m_lastMtime) {
                    self->m_lastMtime = mtime;
                    self->reloadFromDisk();
                }
                self->m_isPollingFile = false;
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillmere
