#pragma once

#include "settings/home/QuillmereStats.h"

#include <QObject>
#include <QString>

#include <chrono>

class QFileSystemWatcher;
class QTimer;

namespace quillmere {

// Keeps the latest reading of the runtime's usage figures published. The file is
// watched (a write or a replacement is seen at once) and polled every 5 s by its exact
// modification time; the application only ever creates it as "{}" and keeps it 0600.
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
    // A watcher is armed on the file (false when the file could not be created or opened).
    bool isWatching() const;

    // One poll tick, as the timer runs it.
    void pollStatsFile();

signals:
    // Every reading that is published, also one equal to the last.
    void statsChanged();

private:
    QuillmereStats readStatsFile() const;
    void setStats(const QuillmereStats &stats);
    void startStatsWatcher();
    void startStatsPolling(std::chrono::milliseconds interval);
    void onStatsFileEvent();

    QuillmereStats m_stats;
    QString m_statsURL;
    QFileSystemWatcher *m_fileWatcher = nullptr;
    QTimer *m_pollTimer = nullptr;
    double m_lastMtime = 0;
};

} // namespace quillmere
