#pragma once

#include "runtime_files/FileIO.h"
#include "settings/home/QuillmereStats.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace quillmere {

class FileChangeWatch;

// Keeps the latest reading of the runtime's usage figures published. The file is
// followed through a FileChangeWatch (a write or a replacement is seen at once, a poll
// every 5 s is the fallback) and read again when its exact modification time changes.
// A file whose time stayed but whose stamp is otherwise another, or too young to prove
// anything, is read as well, and published when its bytes differ. The application only
// ever creates it as "{}" and keeps it 0600.
class StatsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quillmere::QuillmereStats stats READ stats NOTIFY statsChanged)

public:
    static constexpr std::chrono::milliseconds kPollInterval{5000};
    static constexpr const char *kPlaceholder = "{}";

    struct Timing {
        std::chrono::milliseconds pollInterval = kPollInterval;
    };

    explicit StatsManager(QObject *parent = nullptr);
    // Tests and benchmarks lengthen or shorten the poll here.
    explicit StatsManager(Timing timing, QObject *parent = nullptr);
    ~StatsManager() override;

    const QuillmereStats &stats() const { return m_stats; }
    qint64 estimatedMinutesSaved() const { return quillmere::estimatedMinutesSaved(m_stats); }

    const QString &statsURL() const { return m_statsURL; }
    double lastMtime() const { return m_lastMtime; }
    // The watch is armed on the file itself (false when the file is gone or could not be
    // created).
    bool isWatching() const;

    // One look at the file, reading it again when it may have changed.
    void pollStatsFile();

signals:
    // Every reading that is published, also one equal to the last.
    void statsChanged();

private:
    // Reads the file, remembering its stamp and bytes.
    QuillmereStats readStatsFile();
    void setStats(const QuillmereStats &stats);
    void onStatsFileEvent();

    QuillmereStats m_stats;
    QString m_statsURL;
    FileChangeWatch *m_watch = nullptr;
    double m_lastMtime = 0;
    // The file at the last read, and its bytes then (none for no file or a failed read).
    std::optional<fileio::FileStamp> m_lastStamp;
    std::optional<QByteArray> m_lastBytes;
};

} // namespace quillmere
