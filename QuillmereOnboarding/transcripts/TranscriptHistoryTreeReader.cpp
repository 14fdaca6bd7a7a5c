/*
 * Parses the whole document with QJsonDocument and turns each array element into an entry through
 * decodeTranscriptHistoryEntry. That function maps each key to a field index and lets
 * RecordReading store the converted value. A parse error, a top level that is not an array, or a
 * single element that is not an object makes the whole read return nothing rather than a partial
 * list.
 */
#include "runtime_files/JsonValues.h"
#include "transcripts/TranscriptHistoryEntry.h"
#include "transcripts/TranscriptHistoryFields.h"

#include <QJsonArray>
#include <QJsonDocument>

// The history read through Qt's JSON tree: the fallback of the direct reader, and one
// record decoded from an object. Both go through the same fields table as the direct reader.
namespace quillmere {

TranscriptHistoryEntry decodeTranscriptHistoryEntry(const QJsonObject &object)
{
    transcript_history_detail::RecordReading record;
    int guess = 0;
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
        const int field = transcript_history_detail::fieldNamed(it.key(), guess);
        // Keys the table does not know are skipped.
        if (field < 0)
            continue;
        const QJsonValue value = it.value();
        record.member(field, [&value](auto &slot, bool &taken) {
            // taken records whether json::read could convert the value into the slot.
            taken = json::read(value, slot);
            return true;
        });
    }
    return std::move(record).finish();
}

std::optional<TranscriptHistory> decodeTranscriptHistoryThroughTree(const QByteArray &bytes,
                                                                    const HistoryDecodeStop &stop)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    TranscriptHistory entries;
    entries.reserve(array.size());
    for (auto it = array.constBegin(), end = array.constEnd(); it != end; ++it) {
        const QJsonValueConstRef element = *it;
        if (!element.isObject())
            return std::nullopt;
        // Polled before the first element and then every kHistoryDecodeStopInterval entries; a
        // stop discards what was read.
        if (stop && entries.size() % kHistoryDecodeStopInterval == 0 && stop())
            return std::nullopt;
        entries.append(decodeTranscriptHistoryEntry(element.toObject()));
    }
    return entries;
}

} // namespace quillmere
