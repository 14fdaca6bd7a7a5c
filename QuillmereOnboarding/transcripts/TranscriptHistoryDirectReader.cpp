#include "platform/AllocatorArenas.h"
#include "runtime_files/JsonByteReader.h"
#include "transcripts/TranscriptHistoryEntry.h"
#include "transcripts/TranscriptHistoryFields.h"

#include <algorithm>
#include <type_traits>

namespace quillmere {

namespace {

using transcript_history_detail::fieldNamed;
using transcript_history_detail::RecordReading;

constexpr qsizetype kRecordsBackedAhead = 2048;

// The history straight from its bytes (see JsonByteReader.h): the JSON tree of a long
// history costs more than the rest of its decode. Nothing where that is not sure to give
// what the tree gives; anything but an array of objects is left to the tree too, which
// says whether the bytes are a history at all.
std::optional<TranscriptHistory> readDirectly(const QByteArray &bytes, const HistoryDecodeStop &stop, bool *stopped)
{
    json::ByteReader r(bytes);
    TranscriptHistory entries;
    qsizetype backedUpTo = 0;
    // Each field's last text: app names, window titles, models and versions mostly repeat
    // the record before, and are then shared rather than made again.
    json::ByteReader::KeptString kept[transcript_history_detail::kFieldCount];
    int guess = 0;
    const bool ok = r.elements([&] {
        if (!r.at('{'))
            return false;
        if (stop && entries.size() % kHistoryDecodeStopInterval == 0 && stop()) {
            *stopped = true;
            return false;
        }
        const char *start = r.position();
        RecordReading record;
        quint32 seen = 0;
        const bool read = r.members([&](QByteArrayView key) {
            const int field = fieldNamed(key, guess);
            if (field < 0)
                return r.skip();
            // Which of two values Qt keeps is its own business.
            if (seen & (1u << field))
                return false;
            seen |= 1u << field;
            return record.member(field, [&r, &kept = kept[field]](auto &slot, bool &taken) {
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(slot)>, QString>)
                    return r.read(slot, &taken, kept);
                else
                    return r.read(slot, &taken);
            });
        });
        if (!read)
            return false;
        entries.append(std::move(record).finish());
        // Room for the rest, guessed from the first record's length: growing a list of
        // thousands of records step by step costs more than reading them.
        if (entries.size() == 1) {
            entries.reserve(1 + r.remaining() / std::max<qsizetype>(r.position() - start, 128) + 16);
            platform::preferLargePages(entries.data(), size_t(entries.capacity()) * sizeof(TranscriptHistoryEntry));
        }
        // The records' room is made ahead of them in bulk, a few thousand at a time: the
        // guess may be well over what the file holds.
        if (entries.size() >= backedUpTo) {
            backedUpTo = std::min(entries.capacity(), entries.size() + kRecordsBackedAhead);
            platform::backInBulk(entries.data() + entries.size(),
                                 size_t(backedUpTo - entries.size()) * sizeof(TranscriptHistoryEntry));
        }
        return true;
    });
    if (!ok || !r.atEnd())
        return std::nullopt;
    return entries;
}

} // namespace

std::optional<TranscriptHistory> decodeTranscriptHistory(const QByteArray &bytes, const HistoryDecodeStop &stop)
{
    bool stopped = false;
    if (auto entries = readDirectly(bytes, stop, &stopped))
        return entries;
    if (stopped)
        return std::nullopt;
    return decodeTranscriptHistoryThroughTree(bytes, stop);
}

} // namespace quillmere
