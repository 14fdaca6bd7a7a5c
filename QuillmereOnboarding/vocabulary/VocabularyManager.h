#pragma once

#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyError.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QFileSystemWatcher;

namespace quillmere {

// The files of one vocabulary: the document, its backup, the lock and the old location.
struct VocabularyPaths {
    QString vocabulary;
    QString backup;
    QString lock;
    QString legacy;

    // The shared paths of the user data and runtime folders.
    static VocabularyPaths shared();
};

// Reads the main file, else the backup, else gives the default document. `unreadable`
// is set when a main file exists but neither file decodes.
VocabularyDocument readVocabularyDocument(const QString &vocabularyPath, const QString &backupPath,
                                          bool *unreadable = nullptr);
// Normalised, pretty-printed, to the main file and then the same bytes to the backup,
// each atomically and 0600. Refuses a document newer than this application (code 3).
VocabularyStatus saveVocabularyDocument(const VocabularyDocument &document, const QString &vocabularyPath,
                                        const QString &backupPath);
// Copies a document at the old location into the user data folder when that has none.
void migrateLegacyVocabulary(const QString &vocabularyPath, const QString &backupPath, const QString &lockPath,
                             const QString &legacyPath);
// The entries to show: single words, and observed phrases of one or two words, latest
// first by their update and then creation texts.
QList<VocabularyEntry> displayedVocabularyEntries(const VocabularyDocument &document);
// Seconds since 1970; 0 when missing or unreadable.
double vocabularyFileMtime(const QString &path);

// Owns the personal vocabulary shared with the runtime: loads it, follows the runtime's
// changes through a watch and a poll, publishes the entries to show, and runs every
// edit as a read-modify-write under the shared lock. Main thread only.
class VocabularyManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool automaticLearningEnabled READ automaticLearningEnabled NOTIFY automaticLearningEnabledChanged)

public:
    struct Timing {
        // The watch reports the runtime's changes; the poll is only its fallback.
        std::chrono::milliseconds pollInterval{5000};
        bool watchFile = true;
    };
    using Edit = std::function<VocabularyStatus(VocabularyDocument &)>;

    explicit VocabularyManager(QObject *parent = nullptr);
    VocabularyManager(const VocabularyPaths &paths, Timing timing, QObject *parent = nullptr);
    ~VocabularyManager() override;

    const QList<VocabularyEntry> &entries() const { return m_entries; }
    bool automaticLearningEnabled() const { return m_automaticLearningEnabled; }
    const VocabularyPaths &paths() const { return m_paths; }

    // The lock frame of every edit: the document is read under the lock, edited, saved
    // and published before the lock is released. On error nothing is written or published.
    VocabularyStatus withVocabularyLock(const Edit &edit);
    void publishVocabularyDocument(const VocabularyDocument &document);

    // Adds each word as a manual word entry; returns the words accepted.
    VocabularyResult<QStringList> addWords(const QStringList &items);
    VocabularyStatus saveManualCorrection(const VocabularyEntry &entry, const QString &preferred,
                                          const QString &heardAs);
    VocabularyStatus removeEntry(const VocabularyEntry &entry);
    VocabularyStatus setAutomaticLearningEnabled(bool enabled);

    // Learns the corrections worth learning from a corrected transcript; returns the
    // preferred texts learned, in order.
    VocabularyResult<QStringList> learnFromTranscriptFeedback(const QString &recognized, const QString &corrected,
                                                              const QString &context, const QString &appName);

signals:
    void entriesChanged();
    void automaticLearningEnabledChanged();

private:
    void startVocabularyWatcher();
    void startVocabularyPolling();
    void reloadVocabularyIfChanged();
    void pollVocabularyFile();
    void reloadFromDisk();
    void publishNormalizedDocument(const VocabularyDocument &document);

    VocabularyPaths m_paths;
    Timing m_timing;
    QList<VocabularyEntry> m_entries;
    bool m_automaticLearningEnabled = true;
    QFileSystemWatcher *m_fileWatcher = nullptr;
    QTimer m_pollTimer;
    bool m_isPollingFile = false;
    double m_lastMtime = 0;
};

} // namespace quillmere
