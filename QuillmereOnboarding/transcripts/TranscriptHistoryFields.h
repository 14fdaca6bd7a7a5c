#pragma once

#include "runtime_files/TextConventions.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QByteArrayView>
#include <QLatin1StringView>

#include <iterator>
#include <string_view>
#include <variant>

// What a record of the history file is made of, for the file's two readers (straight from
// the bytes, and through Qt's JSON tree): both go through RecordReading, so a record reads
// the same whichever reads it.
namespace quillmere::transcript_history_detail {

using FieldSlot =
    std::variant<QString TranscriptHistoryEntry::*, qint64 TranscriptHistoryEntry::*, bool TranscriptHistoryEntry::*,
                 QStringList TranscriptHistoryEntry::*, QList<QStringList> TranscriptHistoryEntry::*>;

struct Field {
    QLatin1StringView key;
    FieldSlot slot;
};

// In the order the writer puts them (sorted), so that the next key of a file written here
// is found at the first try after the previous one.
inline constexpr Field kFields[] = {
    {QLatin1StringView("app_name"), &TranscriptHistoryEntry::app_name},
    {QLatin1StringView("applied_corrections"), &TranscriptHistoryEntry::applied_corrections},
    {QLatin1StringView("audio_duration_ms"), &TranscriptHistoryEntry::audio_duration_ms},
    {QLatin1StringView("audio_relative_path"), &TranscriptHistoryEntry::audio_relative_path},
    {QLatin1StringView("audio_sample_rate"), &TranscriptHistoryEntry::audio_sample_rate},
    {QLatin1StringView("context_available"), &TranscriptHistoryEntry::context_available},
    {QLatin1StringView("context_name_candidates"), &TranscriptHistoryEntry::context_name_candidates},
    {QLatin1StringView("context_prompt"), &TranscriptHistoryEntry::context_prompt},
    {QLatin1StringView("created_at"), &TranscriptHistoryEntry::created_at},
    {QLatin1StringView("formatting_input_text"), &TranscriptHistoryEntry::formatting_input_text},
    {QLatin1StringView("formatting_output_text"), &TranscriptHistoryEntry::formatting_output_text},
    {QLatin1StringView("id"), &TranscriptHistoryEntry::id},
    {QLatin1StringView("inserted_text"), &TranscriptHistoryEntry::inserted_text},
    {QLatin1StringView("model_name"), &TranscriptHistoryEntry::model_name},
    {QLatin1StringView("preview_model_name"), &TranscriptHistoryEntry::preview_model_name},
    {QLatin1StringView("raw_recognition_text"), &TranscriptHistoryEntry::raw_recognition_text},
    {QLatin1StringView("recognized_text"), &TranscriptHistoryEntry::recognized_text},
    {QLatin1StringView("runtime_build_id"), &TranscriptHistoryEntry::runtime_build_id},
    {QLatin1StringView("runtime_version"), &TranscriptHistoryEntry::runtime_version},
    {QLatin1StringView("target_label"), &TranscriptHistoryEntry::target_label},
    {QLatin1StringView("voice_send_used"), &TranscriptHistoryEntry::voice_send_used},
    {QLatin1StringView("window_title"), &TranscriptHistoryEntry::window_title},
};
inline constexpr int kFieldCount = int(std::size(kFields));
inline constexpr int kIdField = 11;
static_assert(std::string_view(kFields[kIdField].key.data(), kFields[kIdField].key.size()) == "id");

inline bool sameKey(QByteArrayView name, QLatin1StringView key)
{
    return name == QByteArrayView(key.data(), key.size());
}
inline bool sameKey(const QString &name, QLatin1StringView key)
{
    return name == key;
}

// The field a member's key names, or -1 for any other key. `guess` is where to look first;
// it moves on past the field found.
template<typename Name>
int fieldNamed(const Name &name, int &guess)
{
    for (int tried = 0; tried < kFieldCount; ++tried) {
        const int i = (guess + tried) % kFieldCount;
        if (sameKey(name, kFields[i].key)) {
            guess = i + 1;
            return i;
        }
    }
    return -1;
}

// One record as its members are read. It starts as the default record; a field takes a
// member's value only when the value has the field's type; other keys are the reader's to
// pass over. A record whose id took no text gets a fresh one, marked as made on read.
class RecordReading
{
public:
    // `read(field, taken)` reads the member's value into the field, typed, setting `taken`
    // when the field took it; it returns false when the bytes cannot be read on.
    template<typename Read>
    bool member(int field, Read read)
    {
        bool taken = false;
        const bool ok = std::visit([&](auto slot) { return read(m_entry.*slot, taken); }, kFields[field].slot);
        m_hasID = m_hasID || (field == kIdField && taken);
        return ok;
    }

    TranscriptHistoryEntry finish() &&
    {
        if (!m_hasID) {
            m_entry.id = text::newUuidString();
            m_entry.idGeneratedOnRead = true;
        }
        return std::move(m_entry);
    }

private:
    TranscriptHistoryEntry m_entry;
    bool m_hasID = false;
};

} // namespace quillmere::transcript_history_detail
