/*
 * Checks typed words and phrases, builds the lower-cased keys that name a correction, and applies
 * batches of edits to a VocabularyDocument through VocabularyDocumentEdits. The edits object takes
 * the document's entries out when it is built and addresses each one by slot: slots below
 * m_existing are the originals, read through a copy in m_changed once edited, and later slots are
 * entries added since, each slot with a removed flag. Lookups by key or id use indexes built on
 * first need and updated by the edits that move keys, and dismissed keys are logged with sequence
 * numbers. Nothing reaches the document until finish(), which writes entries and dismissed keys
 * back and empties the object.
 */
#include "vocabulary/VocabularyEdits.h"

#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyLearning.h"
#include "vocabulary/VocabularyNormalization.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace quillmere {
namespace {

// Judged per character as text::characters splits the text, so one qualifying character anywhere
// is enough.
bool hasLetterOrNumber(const QString &word)
{
    const QStringList characters = text::characters(word);
    return std::any_of(characters.begin(), characters.end(), isLetterOrNumberCharacter);
}

// True for 1 to maxWords white-space-separated words within kPhraseCharacters characters once
// trimmed, each word holding a letter or number: "new york" passes for maxWords 2, while "new -
// york" fails because "-" has neither.
bool isPhraseOf(const QString &text, qsizetype maxWords)
{
    const QString trimmed = text::trimmed(text);
    if (text::characterCount(trimmed) > kPhraseCharacters)
        return false;
    const QStringList words = text::splitAtWhiteSpace(trimmed);
    if (words.isEmpty() || words.size() > maxWords)
        return false;
    return std::all_of(words.begin(), words.end(), hasLetterOrNumber);
}

} // namespace

QString vocabularyCorrectionKey(const QString &heard, const QString &preferred)
{
    // Both sides are trimmed and lower-cased, so (" Kwil ", "Quill") and ("kwil", "quill") give
    // the same key; an empty heard text gives a key that starts with the separator.
    return text::lowercased(text::trimmed(heard)) + QChar(0x1F) + text::lowercased(text::trimmed(preferred));
}

QString vocabularyCorrectionKey(const VocabularyEntry &entry)
{
    return vocabularyCorrectionKey(entry.originalWord, entry.replacementWord);
}

// ASCII text has one character per unit (CR LF aside, which is white space anyway).
static bool isAsciiSingleWord(const QString &trimmed)
{
    bool letterOrDigit = false;
    for (const QChar c : trimmed) {
        if (c.isSpace())
            return false;
        letterOrDigit = letterOrDigit || c.isLetterOrNumber();
    }
    // At least one letter or digit is needed, so "---" or "." fails.
    return letterOrDigit && trimmed.size() <= kSingleWordCharacters;
}

bool isSingleVocabularyWord(const QString &text, bool emptyResult)
{
    const QString trimmed = text::trimmed(text);
    // Text that is empty after trimming gives the caller's emptyResult, which is false for a
    // required preferred word.
    if (trimmed.isEmpty())
        return emptyResult;
    // All-ASCII text takes the per-unit check; any other text is split into characters first, so
    // kSingleWordCharacters limits characters rather than UTF-16 units.
    if (std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return isAsciiSingleWord(trimmed);
    const QStringList characters = text::characters(trimmed);
    if (characters.size() > kSingleWordCharacters)
        return false;
    if (std::any_of(characters.begin(), characters.end(),
                    [](const QString &c) { return text::isWhiteSpaceCharacter(c); }))
        return false;
    return hasLetterOrNumber(trimmed);
}

bool isObservedVocabularyPhrase(const QString &text)
{
    return !text::trimmed(text).isEmpty() && isPhraseOf(text, 2);
}

bool isWithinWordLimit(const QString &text, bool emptyResult)
{
    // Blank text gives emptyResult; anything else must be at most kHeardAsWordLimit words, each
    // with a letter or number.
    if (text::trimmed(text).isEmpty())
        return emptyResult;
    return isPhraseOf(text, kHeardAsWordLimit);
}

VocabularyStatus validateManualCorrection(const QString &preferred, const QString &heardAs)
{
    // The same checks in the same order as the editor's saveIfValid; an empty optional means both
    // texts are acceptable.
    if (!isSingleVocabularyWord(preferred, false))
        return VocabularyError::vocabulary(VocabularyError::kInvalidInput, QStringLiteral("Enter one preferred word."));
    if (!isWithinWordLimit(heardAs, true))
        return VocabularyError::vocabulary(VocabularyError::kHeardAsTooLong,
                                           QStringLiteral("\u2018Heard as\u2019 must be four words or fewer."));
    return std::nullopt;
}

// Leaves id, both words and createdAt alone; the learning fields hold whatever
// clearVocabularyLearning leaves in them.
void markEntryManual(VocabularyEntry &e, const QString &now)
{
    e.source = QStringLiteral("manual");
    e.state = QStringLiteral("manual");
    e.updatedAt = now;
    clearVocabularyLearning(e);
    e.scope = QStringLiteral("global");
    e.contextTerms.clear();
}

VocabularyEntry newManualVocabularyEntry(const QString &original, const QString &replacement, const QString &now)
{
    // Uses a compact UUID rather than the default's upper-case one; createdAt and updatedAt both
    // become now.
    VocabularyEntry e = defaultVocabularyEntry(text::newCompactUuidString());
    e.originalWord = original;
    e.replacementWord = replacement;
    e.createdAt = now;
    markEntryManual(e, now);
    return e;
}

// Moves the entries out, so document.entries stays empty until finish(). Each dismissed key,
// duplicates included, is logged with the next sequence number, and the first sequence seen for a
// key becomes its since-value.
VocabularyDocumentEdits::VocabularyDocumentEdits(VocabularyDocument &document)
    : m_document(document)
    , m_entries(std::move(document.entries))
    , m_removed(m_entries.size(), false)
    , m_existing(m_entries.size())
{
    for (const QString &key : std::as_const(document.dismissedCorrections)) {
        if (!m_dismissedSince.contains(key))
            m_dismissedSince.insert(key, m_sequence);
        m_dismissed.append({key, m_sequence++});
    }
}

// Made when an edit first needs it: a learning asks only for the keys.
template<typename KeyOf>
VocabularyDocumentEdits::Index &VocabularyDocumentEdits::indexed(std::optional<Index> &index, KeyOf keyOf)
{
    // Only slots not yet removed are indexed; from then on prepend, applyManualCorrection and
    // removeEntry update the index instead of rebuilding it.
    if (!index) {
        index.emplace();
        index->reserve(m_removed.size());
        for (qsizetype slot = 0; slot < m_removed.size(); ++slot) {
            if (!m_removed[slot])
                (*index)[keyOf(at(slot))].insert(rankOf(slot));
        }
    }
    return *index;
}

const VocabularyEntry &VocabularyDocumentEdits::at(qsizetype slot) const
{
    // Added entries follow the originals: with 3 existing entries, slot 4 is m_added[1].
    if (slot >= m_existing)
        return m_added.at(slot - m_existing);
    const auto found = m_changed.find(slot);
    return found != m_changed.end() ? found->second : m_entries.at(slot);
}

VocabularyEntry &VocabularyDocumentEdits::changed(qsizetype slot)
{
    if (slot >= m_existing)
        return m_added[slot - m_existing];
    // try_emplace copies the original only on the first change, so later calls and at() all see
    // the same edited copy while m_entries stays untouched.
    return m_changed.try_emplace(slot, m_entries.at(slot)).first->second;
}

VocabularyDocumentEdits::Index &VocabularyDocumentEdits::byKey()
{
    return indexed(m_byKey, [](const VocabularyEntry &entry) { return vocabularyCorrectionKey(entry); });
}

VocabularyDocumentEdits::Index &VocabularyDocumentEdits::byId()
{
    return indexed(m_byId, [](const VocabularyEntry &entry) { return entry.id; });
}

qsizetype VocabularyDocumentEdits::firstOf(const Index &index, const QString &key) const
{
    const auto found = index.constFind(key);
    // Removals can leave a key with an empty set, which counts as not found.
    return found == index.constEnd() || found->empty() ? -1 : slotOf(*found->begin());
}

void VocabularyDocumentEdits::prepend(VocabularyEntry entry)
{
    // The new slot is one past all others; finish() writes added entries latest first, so this one
    // lands at the front. Indexes not built yet pick the entry up when they are made.
    const qsizetype slot = m_removed.size();
    if (m_byKey)
        (*m_byKey)[vocabularyCorrectionKey(entry)].insert(rankOf(slot));
    if (m_byId)
        (*m_byId)[entry.id].insert(rankOf(slot));
    m_added.append(std::move(entry));
    m_removed.append(false);
}

void VocabularyDocumentEdits::dismiss(const QString &key)
{
    if (isDismissed(key))
        return;
    m_dismissedSince.insert(key, m_sequence);
    m_dismissed.append({key, m_sequence++});
}

void VocabularyDocumentEdits::addManualWords(const QStringList &words, const QString &now)
{
    // Walked backwards because each new entry goes to the front: words [a, b] add b, then a, and
    // the document starts a, b.
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        const QString &word = words[i];
        // The key of a bare word with empty heard text, so the word already present in any casing
        // is found instead of duplicated.
        const QString key = vocabularyCorrectionKey(QString(), word);
        undismiss(key);
        // The key stays: the entry found has no heard text and the same word, but cased.
        if (const qsizetype slot = firstOf(byKey(), key); slot >= 0) {
            VocabularyEntry &entry = changed(slot);
            entry.replacementWord = word;
            markEntryManual(entry, now);
        } else {
            prepend(newManualVocabularyEntry(QString(), word, now));
        }
    }
}

void VocabularyDocumentEdits::applyManualCorrection(const QString &id, const QString &original,
                                                    const QString &replacement, const QString &now)
{
    const QString newKey = vocabularyCorrectionKey(original, replacement);
    const qsizetype slot = firstOf(byId(), id);
    undismiss(newKey);
    if (slot < 0) {
        // The entry left the document meanwhile; keep what the user typed.
        prepend(newManualVocabularyEntry(original, replacement, now));
        return;
    }
    VocabularyEntry &entry = changed(slot);
    const QString oldKey = vocabularyCorrectionKey(entry);
    // When an entry with heard text gets a new key, its old key is dismissed; the old key of a
    // bare word is not.
    if (oldKey != newKey && !text::trimmed(entry.originalWord).isEmpty())
        dismiss(oldKey);
    entry.originalWord = original;
    entry.replacementWord = replacement;
    markEntryManual(entry, now);
    // byId needs no update because the id stays; in the key index, the slot's rank moves from the
    // old key to the new one.
    if (oldKey != newKey && m_byKey) {
        (*m_byKey)[oldKey].erase(rankOf(slot));
        (*m_byKey)[newKey].insert(rankOf(slot));
    }
}

void VocabularyDocumentEdits::removeEntry(const QString &id, const QString &dismissedKey)
{
    // Dismissed even when no entry has the id.
    if (!dismissedKey.isEmpty())
        dismiss(dismissedKey);
    // Builds the id index if it is missing; every slot carrying the id is removed, so entries with
    // duplicate ids all go.
    Index &ids = byId();
    const auto found = ids.find(id);
    if (found == ids.end())
        return;
    for (const qint64 rank : *found) {
        const qsizetype slot = slotOf(rank);
        m_removed[slot] = true;
        if (m_byKey)
            (*m_byKey)[vocabularyCorrectionKey(at(slot))].erase(rank);
    }
    ids.erase(found);
}

// One scan finds a learning's few keys at about the cost of comparing each entry's heard
// text; a second learning in the same pass indexes the entries instead.
QHash<QString, qsizetype> VocabularyDocumentEdits::firstOfKeys(const QStringList &keys)
{
    QHash<QString, qsizetype> first;
    // Each key is one heard and one preferred text around a single separator, so an entry
    // with the key has the key's heard text: only those are keyed in full.
    const bool scannable =
        std::all_of(keys.begin(), keys.end(), [](const QString &key) { return key.count(QChar(0x1F)) == 1; });
    // The scan runs at most once per edits object and only while there is no key index;
    // std::exchange marks it used, so a second call builds the index. Keys with no separator or
    // with several cannot be split safely and go to the index too.
    if (m_byKey || std::exchange(m_keysScanned, true) || !scannable) {
        const Index &index = byKey();
        for (const QString &key : keys)
            first.insert(key, firstOf(index, key));
        return first;
    }
    QSet<QString> heard;
    for (const QString &key : keys) {
        // The part before the separator equals the trimmed, lower-cased originalWord of any entry
        // that has this key.
        heard.insert(key.left(key.indexOf(QChar(0x1F))));
        first.insert(key, -1);
    }
    qsizetype missing = first.size();
    const auto look = [&](qsizetype slot) {
        if (m_removed[slot])
            return;
        const VocabularyEntry &entry = at(slot);
        if (!heard.contains(text::lowercased(text::trimmed(entry.originalWord))))
            return;
        // Only the first matching slot per key is recorded, and the scan stops once every key has
        // one.
        const auto found = first.find(vocabularyCorrectionKey(entry));
        if (found != first.end() && *found < 0) {
            *found = slot;
            --missing;
        }
    };
    // Document order: the added entries, latest first, then the document's own.
    for (qsizetype slot = m_removed.size() - 1; slot >= m_existing && missing > 0; --slot)
        look(slot);
    for (qsizetype slot = 0; slot < m_existing && missing > 0; ++slot)
        look(slot);
    return first;
}

void VocabularyDocumentEdits::upsertExplicitCorrections(const QList<ReplacementPair> &pairs, const QString &appName,
                                                        const QStringList &contextTerms, const QString &now)
{
    QStringList keys;
    keys.reserve(pairs.size());
    for (const ReplacementPair &pair : pairs)
        keys.append(vocabularyCorrectionKey(pair.heard, pair.preferred));
    // A stamped entry keeps its key; a new one is the first of its key from then on.
    QHash<QString, qsizetype> first = firstOfKeys(keys);
    // Last pair first, each new entry to the front: they end up in pair order. An entry
    // a later pair made is then the first of its key.
    for (qsizetype i = pairs.size() - 1; i >= 0; --i) {
        const ReplacementPair &pair = pairs[i];
        const QString &key = keys[i];
        undismiss(key);
        // Either a slot from the lookup or one recorded below for an entry made by a later pair in
        // the list.
        if (const qsizetype slot = first.value(key, -1); slot >= 0) {
            stampExplicitCorrection(changed(slot), pair, appName, contextTerms, now);
            continue;
        }
        VocabularyEntry entry = defaultVocabularyEntry(text::newCompactUuidString());
        entry.createdAt = now;
        stampExplicitCorrection(entry, pair, appName, contextTerms, now);
        // Records the slot prepend is about to assign, so an earlier pair with the same key stamps
        // this entry: pairs [A, A2] with one key make one entry, stamped by A2 and then by A.
        first.insert(key, m_removed.size());
        prepend(std::move(entry));
    }
}

void VocabularyDocumentEdits::finish()
{
    const bool removed = std::find(m_removed.cbegin(), m_removed.cend(), true) != m_removed.cend();
    // Nothing was edited, so the list goes back as it was taken, without a copy.
    if (m_added.isEmpty() && m_changed.empty() && !removed) {
        m_document.entries = std::move(m_entries);
    } else {
        // Entries no one else holds are moved, shared ones copied once.
        const bool owned = m_entries.isDetached();
        QList<VocabularyEntry> entries;
        entries.reserve(m_removed.size());
        // Added entries latest first, then the originals in order, each changed one in its edited
        // form.
        for (qsizetype slot = m_removed.size() - 1; slot >= m_existing; --slot) {
            if (!m_removed[slot])
                entries.append(std::move(m_added[slot - m_existing]));
        }
        for (qsizetype slot = 0; slot < m_existing; ++slot) {
            if (m_removed[slot])
                continue;
            if (const auto found = m_changed.find(slot); found != m_changed.end())
                entries.append(std::move(found->second));
            else if (owned)
                entries.append(std::move(m_entries[slot]));
            else
                entries.append(m_entries.at(slot));
        }
        m_document.entries = std::move(entries);
    }
    QStringList dismissed;
    for (const auto &[key, sequence] : std::as_const(m_dismissed)) {
        const auto since = m_dismissedSince.constFind(key);
        // A dismissal record stays only if its sequence is not before its key's since-value; a key
        // with no since-value is dropped.
        if (since != m_dismissedSince.constEnd() && sequence >= *since)
            dismissed.append(key);
    }
    m_document.dismissedCorrections = std::move(dismissed);
    // Entries, flags and both indexes are reset, so a lookup after finish() finds no entries.
    m_entries.clear();
    m_changed.clear();
    m_added.clear();
    m_removed.clear();
    m_existing = 0;
    m_byKey.reset();
    m_byId.reset();
}

} // namespace quillmere
