#pragma once

#include "vocabulary/FeedbackReplacementAlignment.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyError.h"

#include <QHash>

#include <map>
#include <optional>
#include <set>

// Input checks, stamps and document edits shared by the vocabulary manager, its page and
// its editor.
namespace quillmere {

inline constexpr qsizetype kSingleWordCharacters = 64;
inline constexpr qsizetype kPhraseCharacters = 96;
inline constexpr qsizetype kHeardAsWordLimit = 4;

// Lower-cased trimmed heard text, U+001F, lower-cased trimmed preferred text.
QString vocabularyCorrectionKey(const QString &heard, const QString &preferred);
QString vocabularyCorrectionKey(const VocabularyEntry &entry);

// One word of at most 64 characters with a letter or a number; `emptyResult` for blank text.
bool isSingleVocabularyWord(const QString &text, bool emptyResult);
// One or two words within 96 characters, each with a letter or a number.
bool isObservedVocabularyPhrase(const QString &text);
// One to four words within 96 characters, each with a letter or a number.
bool isWithinWordLimit(const QString &text, bool emptyResult);

// Code 1 for a preferred text that is not one word, code 2 for a heard-as text that is
// not one to four words.
VocabularyStatus validateManualCorrection(const QString &preferred, const QString &heardAs);

// Makes the entry a plain manual, global entry stamped `now`, its learning history cleared.
void markEntryManual(VocabularyEntry &entry, const QString &now);

// A new manual entry as the page creates it: 32-digit id, stamped `now`.
VocabularyEntry newManualVocabularyEntry(const QString &original, const QString &replacement, const QString &now);

// The manager's edits of a document read under the vocabulary lock, stamped `now`, any
// number of them in one pass: the entries are indexed by correction key and by id once,
// each index when an edit first needs it, so that each edit costs about what its own
// texts cost, and the document holds the result after finish(). A first learning finds
// its few keys in one scan instead of indexing every entry. The document's entries are
// not copied until finish(), and not at all when no entry changed. "First" is in
// document order as the edits before left it.
class VocabularyDocumentEdits
{
public:
    explicit VocabularyDocumentEdits(VocabularyDocument &document);
    VocabularyDocumentEdits(const VocabularyDocumentEdits &) = delete;
    VocabularyDocumentEdits &operator=(const VocabularyDocumentEdits &) = delete;

    // Each word becomes a manual entry (or turns the first with its key manual), heading
    // the document in the given order; its key is no longer dismissed.
    void addManualWords(const QStringList &words, const QString &now);
    // The first entry `id` takes the corrected texts, its former key dismissed; an entry
    // that left the document meanwhile is added again with them.
    void applyManualCorrection(const QString &id, const QString &original, const QString &replacement,
                               const QString &now);
    // `dismissedKey`, when not empty, is dismissed; every entry `id` goes.
    void removeEntry(const QString &id, const QString &dismissedKey);
    // Learned entries head the document in pair order; the first entry with a pair's key
    // is turned explicit in place.
    void upsertExplicitCorrections(const QList<ReplacementPair> &pairs, const QString &appName,
                                   const QStringList &contextTerms, const QString &now);
    void finish();

private:
    // Entries in document order: added ones (at the front) count down from -1, the
    // document's own up from 0.
    qint64 rankOf(qsizetype slot) const { return slot < m_existing ? slot : m_existing - 1 - slot; }
    qsizetype slotOf(qint64 rank) const { return rank >= 0 ? rank : m_existing - 1 - rank; }
    using Index = QHash<QString, std::set<qint64>>;
    qsizetype firstOf(const Index &index, const QString &key) const;
    // The first slot of each key, -1 for none.
    QHash<QString, qsizetype> firstOfKeys(const QStringList &keys);
    const VocabularyEntry &at(qsizetype slot) const;
    VocabularyEntry &changed(qsizetype slot);
    // The indexes of the entries still there, made on first use.
    Index &byKey();
    Index &byId();
    template<typename KeyOf>
    Index &indexed(std::optional<Index> &index, KeyOf keyOf);
    void prepend(VocabularyEntry entry);
    void dismiss(const QString &key);
    void undismiss(const QString &key) { m_dismissedSince.remove(key); }
    bool isDismissed(const QString &key) const { return m_dismissedSince.contains(key); }

    VocabularyDocument &m_document;
    // The document's entries, shared with whoever else holds them: read only, an edited
    // one is copied to m_changed.
    QList<VocabularyEntry> m_entries;
    std::map<qsizetype, VocabularyEntry> m_changed;
    QList<VocabularyEntry> m_added;
    QList<bool> m_removed;
    qsizetype m_existing = 0;
    std::optional<Index> m_byKey;
    std::optional<Index> m_byId;
    bool m_keysScanned = false;
    // Dismissed keys in order with when each went in; one is still there when it went in
    // at or after its latest entry in m_dismissedSince.
    QList<std::pair<QString, qint64>> m_dismissed;
    QHash<QString, qint64> m_dismissedSince;
    qint64 m_sequence = 0;
};

} // namespace quillmere
