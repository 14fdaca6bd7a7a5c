#pragma once

#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmere::bench {

// A few a day over the last months, newest last as the runtime appends them. One start
// for every list, so a longer list only adds entries and leaves the others as they were.
// A very long one comes a few minutes apart and says less each time.
inline TranscriptHistory history(int count)
{
    static const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-10'000 / 8);
    const bool veryLong = count > 10'001;
    const qint64 spacing = veryLong ? 5 * 60 : 3 * 3600;
    TranscriptHistory entries;
    for (int i = 0; i < count; ++i) {
        TranscriptHistoryEntry entry = TranscriptHistoryEntry::makeDefault();
        entry.id = QStringLiteral("entry-%1").arg(i);
        entry.created_at = start.addSecs(qint64(i) * spacing).toString(Qt::ISODate);
        entry.inserted_text = QStringLiteral("Dictated sentence number %1 about the quarterly plan, sent to the team. ")
                                  .repeated(1 + i % (veryLong ? 2 : 4));
        entry.app_name = QStringLiteral("Notes");
        entry.window_title = QStringLiteral("Draft %1").arg(i % 7);
        entries.append(entry);
    }
    return entries;
}

// Compact, with the keys the runtime filled in: 200,000 entries stay under the reader's cap.
inline void writeHistory(const TranscriptHistory &entries)
{
    QJsonArray array;
    for (const TranscriptHistoryEntry &entry : entries)
        array.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("created_at"), entry.created_at},
                                 {QStringLiteral("inserted_text"), entry.inserted_text},
                                 {QStringLiteral("app_name"), entry.app_name},
                                 {QStringLiteral("window_title"), entry.window_title}});
    QDir().mkpath(paths::runtimeCacheDirectory());
    if (!fileio::writeFileAtomically(paths::transcriptHistoryFileURL(),
                                     QJsonDocument(array).toJson(QJsonDocument::Compact)))
        qFatal("cannot write the history");
}

} // namespace quillmere::bench
