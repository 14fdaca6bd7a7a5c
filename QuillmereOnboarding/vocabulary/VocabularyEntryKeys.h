#pragma once

#include <QByteArrayView>

#include <cstring>
#include <iterator>
#include <utility>

// The keys of a vocabulary entry, shared by the file's two readers.
namespace quillmere::vocabulary_detail {

enum class EntryKey {
    id,
    originalWord,
    replacementWord,
    source,
    appName,
    createdAt,
    updatedAt,
    occurrences,
    useCount,
    evidenceIds,
    casingEvidenceIds,
    state,
    positiveEvidence,
    negativeEvidence,
    lastSeenAt,
    lastUsedAt,
    scope,
    appEvidence,
    contextTerms,
    other
};

// The keys in the order the writer puts them, so that the next key of a file written
// here is found at the first try after the previous one. Their lengths are known here:
// each entry of a long file tries several of them.
inline constexpr std::pair<QByteArrayView, EntryKey> kWrittenKeys[] = {
    {"app_evidence", EntryKey::appEvidence},
    {"app_name", EntryKey::appName},
    {"casing_evidence_ids", EntryKey::casingEvidenceIds},
    {"context_terms", EntryKey::contextTerms},
    {"created_at", EntryKey::createdAt},
    {"evidence_ids", EntryKey::evidenceIds},
    {"id", EntryKey::id},
    {"last_seen_at", EntryKey::lastSeenAt},
    {"last_used_at", EntryKey::lastUsedAt},
    {"negative_evidence", EntryKey::negativeEvidence},
    {"occurrences", EntryKey::occurrences},
    {"original_word", EntryKey::originalWord},
    {"positive_evidence", EntryKey::positiveEvidence},
    {"replacement_word", EntryKey::replacementWord},
    {"scope", EntryKey::scope},
    {"source", EntryKey::source},
    {"state", EntryKey::state},
    {"updated_at", EntryKey::updatedAt},
    {"use_count", EntryKey::useCount},
};

// `guess` is where to look first; it moves on past the key found.
inline EntryKey entryKey(QByteArrayView name, qsizetype &guess)
{
    constexpr qsizetype count = std::size(kWrittenKeys);
    for (qsizetype tried = 0; tried < count; ++tried) {
        const qsizetype i = (guess + tried) % count;
        const QByteArrayView key = kWrittenKeys[i].first;
        if (name.size() == key.size() && std::memcmp(name.data(), key.data(), size_t(key.size())) == 0) {
            guess = i + 1;
            return kWrittenKeys[i].second;
        }
    }
    return EntryKey::other;
}

} // namespace quillmere::vocabulary_detail
