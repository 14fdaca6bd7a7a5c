/*
 * Keeps deletion records in a side file shaped as an object whose deletions key holds an array,
 * and reads them back. Keeping reads what is there, appends, and rewrites the whole file
 * atomically with mode 0600. Reading accepts only that shape and fails on any non-object element.
 * Removal compares the file's current stamp with the one taken at read time, so callers read with
 * a stamp, apply the deletions, then remove with that stamp.
 */
#include "transcripts/TranscriptPendingDeletions.h"

#include "runtime_files/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace quillmere {

namespace {

const QLatin1String kDeletions("deletions");
// A record the history holds without an id is recognised by its other fields.
const QLatin1String kIdMadeAtRead("id_made_at_read");

} // namespace

QString pendingTranscriptDeletionsPath(const QString &historyPath)
{
    const QFileInfo history(historyPath);
    // completeBaseName drops only the last suffix: dir/history.v2.json gives
    // dir/history.v2.pending.json.
    return history.absolutePath() + QLatin1Char('/') + history.completeBaseName() + QStringLiteral(".pending.json");
}

bool keepPendingTranscriptDeletions(const QString &path, const TranscriptHistory &entries, QString *error)
{
    TranscriptHistory all = readPendingTranscriptDeletions(path).value_or(TranscriptHistory{});
    // Appended without removing duplicates.
    all.append(entries);
    QJsonArray kept;
    for (const TranscriptHistoryEntry &entry : std::as_const(all)) {
        QJsonObject record = encodeTranscriptHistoryEntry(entry);
        if (entry.idGeneratedOnRead)
            record.insert(kIdMadeAtRead, true);
        kept.append(record);
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{kDeletions, kept}}).toJson(QJsonDocument::Compact);
    return fileio::writeFileAtomically(path, bytes, mode_t(0600), error);
}

std::optional<TranscriptHistory> readPendingTranscriptDeletions(const QString &path,
                                                                std::optional<fileio::FileStamp> *stamp)
{
    std::optional<fileio::FileStamp> seen;
    const Result<MaybeBytes> bytes =
        fileio::readStamped(path, fileio::ownedFile(fileio::kDocumentMaxBytes), stamp ? stamp : &seen);
    if (!bytes)
        return std::nullopt;
    if (!bytes.value())
        return TranscriptHistory{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes.value());
    if (!document.isObject() || !document.object().value(kDeletions).isArray())
        return std::nullopt;
    TranscriptHistory entries;
    for (const QJsonValue &value : document.object().value(kDeletions).toArray()) {
        if (!value.isObject())
            return std::nullopt;
        TranscriptHistoryEntry entry = decodeTranscriptHistoryEntry(value.toObject());
        // Restored from the extra key written by keepPendingTranscriptDeletions.
        entry.idGeneratedOnRead = value.toObject().value(kIdMadeAtRead).toBool();
        entries.append(entry);
    }
    return entries;
}

void removePendingTranscriptDeletions(const QString &path, const fileio::FileStamp &read)
{
    if (fileio::currentStamp(path) == read)
        ::unlink(QFile::encodeName(path).constData());
}

} // namespace quillmere
