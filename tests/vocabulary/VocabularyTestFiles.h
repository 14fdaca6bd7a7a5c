#pragma once

#include "TestSupport.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyNormalization.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// A vocabulary in a fresh folder of its own, with helpers to lay out and read its files.
class VocabularyFolder
{
public:
    VocabularyFolder()
        : m_dir(quillmere::testing::isolatedRoot() + QStringLiteral("/vocab-XXXXXX"))
    {
        paths.vocabulary = m_dir.path() + QStringLiteral("/data/quillmere_vocabulary.json");
        paths.backup = m_dir.path() + QStringLiteral("/data/quillmere_vocabulary.backup.json");
        paths.lock = m_dir.path() + QStringLiteral("/data/quillmere_vocabulary.lock");
        paths.legacy = m_dir.path() + QStringLiteral("/cache/quillmere_vocabulary.json");
        paths.pending = m_dir.path() + QStringLiteral("/data/quillmere_vocabulary.pending.json");
    }

    quillmere::VocabularyPaths paths;

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static quillmere::VocabularyDocument decode(const QString &path)
    {
        const auto document = quillmere::decodeVocabularyDocument(read(path));
        if (!document)
            qFatal("undecodable %s", qPrintable(path));
        return *document;
    }
    static QStringList words(const QList<quillmere::VocabularyEntry> &entries)
    {
        QStringList out;
        for (const auto &e : entries)
            out.append(e.originalWord.isEmpty() ? e.replacementWord : e.originalWord + "->" + e.replacementWord);
        return out;
    }

private:
    QTemporaryDir m_dir;
};

// Reads and edits of a vocabulary at its size cap take a while under the sanitizers and a
// loaded machine.
inline constexpr int kVocabularyWaitMs = 300000;

// Holds the manager's worker at the start of the first job whose name begins with `held`,
// until open(): a job stuck in the system, in any build. The worker's thread may outlive
// the gate's owner, so what it waits on is shared with it.
class JobGate
{
public:
    explicit JobGate(QString held)
        : m_state(std::make_shared<State>())
    {
        m_state->held = std::move(held);
    }
    ~JobGate() { open(); }
    JobGate(const JobGate &) = delete;
    JobGate &operator=(const JobGate &) = delete;

    // For VocabularyManager::Timing::jobStart.
    quillmere::FileWorker::JobStart hook() const
    {
        return [state = m_state](const QString &what) {
            std::unique_lock lock(state->mutex);
            if (state->reached || !what.startsWith(state->held))
                return;
            state->reached = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->opened; });
        };
    }
    // The held job has started and waits at the gate.
    bool waitUntilHeld()
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::milliseconds(kVocabularyWaitMs),
                                         [&] { return m_state->reached; });
    }
    void open()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->opened = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        QString held;
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool opened = false;
    };
    std::shared_ptr<State> m_state;
};

// `document`'s file as the writer writes it when only the compact form fits, `room` bytes
// short of the cap: the bulk is one long dismissed key, which nothing shows, so a full
// vocabulary is made (and read) at once, without the 160,000 entries that fill one.
inline QByteArray filledToTheCap(quillmere::VocabularyDocument document, qint64 room)
{
    using namespace quillmere;
    normalizeVocabularyDocument(document);
    document.dismissedCorrections.append(QStringLiteral("x"));
    const qint64 grown =
        kVocabularyMaxBytes - room - serializeVocabularyDocument(document, VocabularyLayout::compact).size();
    document.dismissedCorrections.last() += QString(grown, QLatin1Char('x'));
    QByteArray bytes = serializeVocabularyDocument(document, VocabularyLayout::compact);
    if (bytes.size() != kVocabularyMaxBytes - room || vocabularyFileBytes(document) != bytes)
        qFatal("the full vocabulary is %lld bytes", qlonglong(bytes.size()));
    return bytes;
}

// Waits for the manager's first read, which runs on its worker.
inline bool firstReadIn(const quillmere::VocabularyManager &manager)
{
    return QTest::qWaitFor([&] { return manager.isLoaded(); }, kVocabularyWaitMs);
}

// Waits for an edit's outcome, running the event loop meanwhile.
template<typename Outcome, typename Start>
Outcome awaitEdit(Start start)
{
    std::optional<Outcome> outcome;
    start([&](const Outcome &value) { outcome = value; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, kVocabularyWaitMs))
        qFatal("a vocabulary edit never finished");
    return *outcome;
}

// The edits of a manager, each awaited.
namespace awaited {
inline quillmere::VocabularyResult<QStringList> addWords(quillmere::VocabularyManager &m, const QStringList &items)
{
    return awaitEdit<quillmere::VocabularyResult<QStringList>>([&](auto done) { m.addWords(items, nullptr, done); });
}
inline quillmere::VocabularyStatus saveManualCorrection(quillmere::VocabularyManager &m,
                                                        const quillmere::VocabularyEntry &entry,
                                                        const QString &preferred, const QString &heardAs)
{
    return awaitEdit<quillmere::VocabularyStatus>(
        [&](auto done) { m.saveManualCorrection(entry, preferred, heardAs, nullptr, done); });
}
inline quillmere::VocabularyStatus removeEntry(quillmere::VocabularyManager &m, const quillmere::VocabularyEntry &entry)
{
    return awaitEdit<quillmere::VocabularyStatus>([&](auto done) { m.removeEntry(entry, nullptr, done); });
}
inline quillmere::VocabularyStatus setAutomaticLearningEnabled(quillmere::VocabularyManager &m, bool enabled)
{
    return awaitEdit<quillmere::VocabularyStatus>(
        [&](auto done) { m.setAutomaticLearningEnabled(enabled, nullptr, done); });
}
inline quillmere::VocabularyResult<QStringList> learn(quillmere::VocabularyManager &m, const QString &recognized,
                                                      const QString &corrected, const QString &context,
                                                      const QString &app)
{
    return awaitEdit<quillmere::VocabularyResult<QStringList>>(
        [&](auto done) { m.learnFromTranscriptFeedback(recognized, corrected, context, app, nullptr, done); });
}
} // namespace awaited

// The runtime stand-in under tests/fixtures, run with Python 3.
class RuntimeStandIn
{
public:
    explicit RuntimeStandIn(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        QStringList{quillmere::testing::fixturesDirectory() +
                                    QStringLiteral("/vocabulary_runtime/vocabulary_runtime.py")} +
                            arguments);
    }
    ~RuntimeStandIn() { finish(); }

    // The next line it prints.
    QByteArray readLine()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) { }
        return m_process.readLine().trimmed();
    }
    // Tells a "hold" stand-in to go on: write (if given a word) and release.
    void release()
    {
        m_process.write("go\n");
        m_process.waitForBytesWritten(5000);
    }
    bool finish()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000);
    }

private:
    QProcess m_process;
};
