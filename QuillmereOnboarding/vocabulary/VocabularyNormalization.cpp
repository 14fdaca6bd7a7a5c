/*
 * Brings a vocabulary document read from disk into the current schema's shape. Each entry is given
 * the manual, explicit or observed form, with counters clamped, evidence lists trimmed and
 * deduplicated keeping the latest, and app evidence and context terms capped. When there are more
 * observed entries than kObservedEntriesKept, they are ranked on the few fields the ranking reads.
 * Only the best ranked are kept and normalised, and the rest are dropped. A document whose schema
 * is newer than the current one is left untouched.
 */
#include "vocabulary/VocabularyNormalization.h"

#include "runtime_files/TextConventions.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace quillmere {
namespace {

// Sources and states are compared in lowercased, trimmed form, and these spellings are written
// back.
const QString kManual = QStringLiteral("manual");
const QString kExplicit = QStringLiteral("explicit");
const QString kObserved = QStringLiteral("observed");

bool isLineBreak(char32_t c)
{
    // Line feed through carriage return, next line, line separator and paragraph separator.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool containsLineBreak(const QString &term)
{
    // Checked per Unicode scalar, so characters outside the basic plane are tested whole rather
    // than as surrogate halves.
    for (const char32_t c : term.toUcs4()) {
        if (isLineBreak(c))
            return true;
    }
    return false;
}

bool passesContextWordRule(const QString &word)
{
    // A word must start with a letter or number, and later characters may also be apostrophes, but
    // never two in a row or one at the end. For example, "rock'n'roll" passes, while "it''s",
    // "dogs'" and "'tis" fail.
    const QStringList characters = text::characters(word);
    if (characters.isEmpty() || characters.size() > kContextWordCharacters)
        return false;
    if (!isLetterOrNumberCharacter(characters.first()))
        return false;
    bool previousWasApostrophe = false;
    for (qsizetype i = 1; i < characters.size(); ++i) {
        const bool apostrophe = isVocabularyApostrophe(characters[i]);
        if (!apostrophe && !isLetterOrNumberCharacter(characters[i]))
            return false;
        if (apostrophe && previousWasApostrophe)
            return false;
        previousWasApostrophe = apostrophe;
    }
    // Rejects a word that ends in an apostrophe.
    return !previousWasApostrophe;
}

// Steps shared by both context rules: no line break, `minWords` to 2 words that pass the
// word rule, joined with single spaces, within the term limit.
std::optional<QString> contextTerm(const QString &term, qsizetype minWords)
{
    if (containsLineBreak(term))
        return std::nullopt;
    // Runs of whitespace collapse here, so "New   York" becomes "New York" before the length
    // check. With minWords 2, a single word such as "Boston" is refused.
    const QStringList words = text::splitAtWhiteSpace(term);
    if (words.size() < minWords || words.size() > 2)
        return std::nullopt;
    if (!std::all_of(words.begin(), words.end(), passesContextWordRule))
        return std::nullopt;
    QString joined = words.join(QLatin1Char(' '));
    if (text::characterCount(joined) > kContextTermCharacters)
        return std::nullopt;
    return joined;
}

// Walks from the end so the latest spelling of a term wins, comparing terms by lowercased
// canonical key. For example, ["A b", "c d", "a B"] gives ["c d", "a B"]. The walk stops once
// kContextTermsKept are taken, and the result is put back in the input's order.
template<typename Reduce>
QStringList latestDistinctTerms(const QStringList &terms, Reduce reduce)
{
    QStringList taken;
    QSet<QString> seen;
    for (qsizetype i = terms.size() - 1; i >= 0 && taken.size() < kContextTermsKept; --i) {
        const std::optional<QString> term = reduce(terms[i]);
        if (!term)
            continue;
        const QString key = text::canonical(text::lowercased(*term));
        if (seen.contains(key))
            continue;
        seen.insert(key);
        taken.append(*term);
    }
    std::reverse(taken.begin(), taken.end());
    return taken;
}

QString lowerTrimmed(const QString &value)
{
    return text::lowercased(text::trimmed(value));
}

// The entry keeps its learning: its source says observed and its state is not manual.
bool staysObserved(const VocabularyEntry &e)
{
    // The same test as the observed branch of normalizedVocabularyEntry, so the entries set aside
    // for ranking are exactly those that branch will handle.
    return lowerTrimmed(e.source) == kObserved && lowerTrimmed(e.state) != kManual;
}

// Its state once its occurrences are `occurrences`.
QString stateWith(const VocabularyEntry &entry, qint64 occurrences, qint64 storedSchemaVersion)
{
    // For a schema with stored states, a known state is kept, except that a hint becomes active at
    // 2 or more occurrences when it is a title-cased two-word correction. Otherwise the state is
    // derived: 2 or more occurrences give active_legacy, and fewer give hint.
    const QString state = lowerTrimmed(entry.state);
    if (storedSchemaVersion >= kFirstSchemaWithStoredStates && knownVocabularyStates().contains(state)) {
        if (state == QLatin1String("hint") && occurrences >= 2 && isTitleCasedTwoWordCorrection(entry))
            return QStringLiteral("active");
        return state;
    }
    return occurrences >= 2 ? QStringLiteral("active_legacy") : QStringLiteral("hint");
}

// The occurrences an observed entry has once normalised.
qint64 normalizedOccurrences(const VocabularyEntry &e)
{
    // The same count the observed branch computes. For example, occurrences -3 with ids ["a", "a",
    // " b"] gives max(0, 2) = 2.
    return std::max<qint64>(std::max<qint64>(e.occurrences, 0),
                            recentUniqueStrings(e.evidenceIds, kEvidenceIdsKept).size());
}

bool isActiveState(const QString &state)
{
    return state == QLatin1String("active") || state == QLatin1String("active_legacy");
}

// The seven ranking keys of an observed entry, texts in canonical form, so a sort
// normalises each text once rather than at every comparison.
struct ObservedRank {
    qint64 occurrences;
    qint64 useCount;
    bool active;
    QString updatedAt;
    QString createdAt;
    QString id;
    QString wordKey;
};

ObservedRank rankWith(const VocabularyEntry &e, qint64 occurrences, qint64 useCount, const QString &state)
{
    return {occurrences,
            useCount,
            isActiveState(state),
            text::canonical(e.updatedAt),
            text::canonical(e.createdAt),
            text::canonical(e.id),
            text::canonical(text::lowercased(e.originalWord) + QChar(0x1F) + text::lowercased(e.replacementWord))};
}

ObservedRank observedRank(const VocabularyEntry &e)
{
    return rankWith(e, e.occurrences, e.useCount, e.state);
}

// The rank `e` will have once normalised, from only what the rank reads: an entry that
// ranks out is never normalised whole.
ObservedRank observedRankBeforeNormalising(const VocabularyEntry &e, qint64 storedSchemaVersion)
{
    // Uses the normalisation formulas for occurrences, use count and state, so an entry ranks as
    // it would after being normalised.
    const qint64 occurrences = normalizedOccurrences(e);
    return rankWith(e, occurrences, std::max<qint64>(e.useCount, 0), stateWith(e, occurrences, storedSchemaVersion));
}

bool ranksBefore(const ObservedRank &a, const ObservedRank &b)
{
    // More occurrences, then more uses, then an active state rank first. After that, the greater
    // timestamp, id and word key by scalar order rank first. All keys equal gives false, so a
    // stable sort keeps input order.
    if (a.occurrences != b.occurrences)
        return a.occurrences > b.occurrences;
    if (a.useCount != b.useCount)
        return a.useCount > b.useCount;
    if (a.active != b.active)
        return a.active;
    for (const auto member :
         {&ObservedRank::updatedAt, &ObservedRank::createdAt, &ObservedRank::id, &ObservedRank::wordKey}) {
        const int order = text::compareScalars(a.*member, b.*member);
        if (order != 0)
            return order > 0;
    }
    return false;
}

} // namespace

void clearVocabularyLearning(VocabularyEntry &e)
{
    // Manual and explicit entries carry no learning, so each of their counters and evidence fields
    // is reset.
    e.occurrences = 0;
    e.useCount = 0;
    e.evidenceIds.clear();
    e.casingEvidenceIds.clear();
    e.positiveEvidence = 0;
    e.negativeEvidence = 0;
    e.lastSeenAt.clear();
    e.lastUsedAt.clear();
    e.appEvidence.clear();
}

bool isVocabularyApostrophe(const QString &character)
{
    // The ASCII apostrophe and U+2019, the right single quotation mark.
    return character == u"'" || character == u"\u2019";
}

bool isLetterOrNumberCharacter(const QString &character)
{
    return text::isLetter(character) || text::isNumber(character);
}

const QSet<QString> &knownVocabularyStates()
{
    // Built once on first call; C++ makes this function-local static initialisation thread-safe.
    static const QSet<QString> states{
        QStringLiteral("manual"), QStringLiteral("explicit"),      QStringLiteral("candidate"), QStringLiteral("hint"),
        QStringLiteral("active"), QStringLiteral("active_legacy"), QStringLiteral("paused")};
    return states;
}

bool isTitleCasedTwoWordCorrection(const VocabularyEntry &entry)
{
    // Both sides must be two words, equal pairwise ignoring case. Each preferred word needs at
    // least two letters, with the first uppercase and the rest lowercase. For example, "new york"
    // to "New York" passes, while "NY" to "New York" fails on word count.
    const QStringList heard = text::splitAtWhiteSpace(entry.originalWord);
    const QStringList preferred = text::splitAtWhiteSpace(entry.replacementWord);
    if (heard.size() != 2 || preferred.size() != 2)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (!text::canonicallyEqual(text::lowercased(heard[i]), text::lowercased(preferred[i])))
            return false;
        QList<char32_t> letters;
        for (const char32_t c : text::scalars(preferred[i])) {
            if (text::isLetterOrMark(c))
                letters.append(c);
        }
        if (letters.size() < 2 || !text::isUppercaseLetter(letters.first()))
            return false;
        if (!std::all_of(letters.begin() + 1, letters.end(), text::isLowercaseLetter))
            return false;
    }
    return true;
}

QString normalizedVocabularyState(const VocabularyEntry &entry, qint64 storedSchemaVersion)
{
    return stateWith(entry, entry.occurrences, storedSchemaVersion);
}

VocabularyEntry normalizedVocabularyEntry(VocabularyEntry e, qint64 storedSchemaVersion)
{
    const QString source = lowerTrimmed(e.source);
    const QString state = lowerTrimmed(e.state);
    // An explicit entry keeps only its context terms of one or two words, and is always app
    // scoped.
    if (source == kExplicit) {
        clearVocabularyLearning(e);
        e.source = kExplicit;
        e.state = kExplicit;
        e.scope = QStringLiteral("app");
        e.contextTerms = normalizedContextTerms(e.contextTerms);
        return e;
    }
    if (source == kObserved && state != kManual) {
        e.source = kObserved;
        e.useCount = std::max<qint64>(e.useCount, 0);
        e.evidenceIds = recentUniqueStrings(e.evidenceIds, kEvidenceIdsKept);
        QStringList casing;
        // Casing evidence is kept only for ids still in the evidence list.
        for (const QString &id : recentUniqueStrings(e.casingEvidenceIds, kEvidenceIdsKept)) {
            if (e.evidenceIds.contains(id))
                casing.append(id);
        }
        e.casingEvidenceIds = casing;
        // Set before the state is computed, because stateWith reads occurrences.
        e.occurrences = std::max<qint64>(std::max<qint64>(e.occurrences, 0), e.evidenceIds.size());
        e.state = normalizedVocabularyState(e, storedSchemaVersion);
        e.positiveEvidence = std::max(e.positiveEvidence, double(e.occurrences));
        e.negativeEvidence = std::max(e.negativeEvidence, 0.0);
        if (e.lastSeenAt.isEmpty())
            e.lastSeenAt = e.updatedAt.isEmpty() ? e.createdAt : e.updatedAt;
        e.scope = lowerTrimmed(e.scope) == QLatin1String("app") ? QStringLiteral("app") : QStringLiteral("global");
        e.appEvidence = normalizedAppEvidence(e.appEvidence);
        e.contextTerms = normalizedObservedContextTerms(e.contextTerms);
        const QString appName = text::trimmed(e.appName);
        // An entry with no usable app evidence but an app name gets a single record for it,
        // counting at least 1.
        if (e.appEvidence.isEmpty() && !appName.isEmpty())
            e.appEvidence.insert(appName, std::max<qint64>(e.occurrences, 1));
        return e;
    }
    // Every other entry, including unknown sources and observed entries marked manual, becomes a
    // global manual entry without learning or context terms.
    clearVocabularyLearning(e);
    e.source = kManual;
    e.state = kManual;
    e.scope = QStringLiteral("global");
    e.contextTerms.clear();
    return e;
}

bool observedEntryPrecedes(const QList<VocabularyEntry> &entries, qsizetype a, qsizetype b)
{
    // Ranks on the entries' fields as they stand, without normalising them first.
    return ranksBefore(observedRank(entries.at(a)), observedRank(entries.at(b)));
}

QStringList recentUniqueStrings(const QStringList &strings, qsizetype limit)
{
    // Up to a few dozen kept, looking through them costs less than hashing each string.
    constexpr qsizetype kLookedThrough = 32;
    QStringList taken;
    QSet<QString> seen;
    // Keeps the last `limit` distinct, trimmed, non-empty strings, in their original order. For
    // example, ["a", " b", "a", ""] gives ["b", "a"], so a repeated string sits at its latest
    // position.
    for (qsizetype i = strings.size() - 1; i >= 0 && taken.size() < limit; --i) {
        const QString trimmed = text::trimmed(strings[i]);
        if (trimmed.isEmpty())
            continue;
        // For small limits a linear search of at most `limit` taken strings replaces the set.
        if (limit <= kLookedThrough) {
            if (taken.contains(trimmed))
                continue;
        } else {
            if (seen.contains(trimmed))
                continue;
            seen.insert(trimmed);
        }
        taken.append(trimmed);
    }
    std::reverse(taken.begin(), taken.end());
    return taken;
}

bool appEvidenceOrder(const AppEvidencePair &a, const AppEvidencePair &b)
{
    // Higher counts come first. Ties go to case-insensitive collation by name, then to canonical
    // comparison, so the order is total.
    if (a.count != b.count)
        return a.count > b.count;
    // A collator is not safe to share between threads; each thread keeps its own.
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(a.name, b.name);
    if (order != 0)
        return order < 0;
    return text::compareCanonical(a.name, b.name) < 0;
}

QMap<QString, qint64> normalizedAppEvidence(const QMap<QString, qint64> &evidence)
{
    // Names equal after trimming merge by their largest count, and empty names or counts of zero
    // or less are dropped. For example, {" Mail": 3, "Mail": 5, "Notes": 0} gives {"Mail": 5}.
    QMap<QString, qint64> merged;
    for (auto it = evidence.constBegin(); it != evidence.constEnd(); ++it) {
        const QString name = text::trimmed(it.key());
        if (name.isEmpty() || it.value() <= 0)
            continue;
        qint64 &stored = merged[name];
        stored = std::max(stored, it.value());
    }
    QList<AppEvidencePair> pairs;
    pairs.reserve(merged.size());
    for (auto it = merged.constBegin(); it != merged.constEnd(); ++it)
        pairs.append({it.key(), it.value()});
    std::stable_sort(pairs.begin(), pairs.end(), appEvidenceOrder);
    // The result is again a key-ordered map; the ranking only decides which kApplicationsKept
    // names survive.
    QMap<QString, qint64> kept;
    for (qsizetype i = 0; i < std::min(pairs.size(), kApplicationsKept); ++i)
        kept.insert(pairs[i].name, pairs[i].count);
    return kept;
}

QStringList normalizedContextTerms(const QStringList &terms)
{
    // One- or two-word terms, as explicit entries keep them.
    return latestDistinctTerms(terms, [](const QString &term) { return contextTerm(term, 1); });
}

std::optional<QString> normalizedTwoWordContextTerm(const QString &term)
{
    return contextTerm(term, 2);
}

QStringList normalizedObservedContextTerms(const QStringList &terms)
{
    // Two-word terms only, as observed entries keep them.
    return latestDistinctTerms(terms, normalizedTwoWordContextTerm);
}

void normalizeVocabularyDocument(VocabularyDocument &document)
{
    const qint64 stored = document.schemaVersion;
    // A newer schema's document is returned as read, schema version included.
    if (stored > kCurrentVocabularySchemaVersion)
        return;
    // Observed entries are normalised once they are known to be kept: of a long-learning
    // runtime's thousands only the best ranked stay, and ranking them reads a few fields.
    QList<qsizetype> observed;
    for (qsizetype i = 0; i < document.entries.size(); ++i) {
        VocabularyEntry &entry = document.entries[i];
        if (staysObserved(entry))
            observed.append(i);
        else
            entry = normalizedVocabularyEntry(std::move(entry), stored);
    }
    const auto normaliseKept = [&] {
        for (const qsizetype position : std::as_const(observed)) {
            VocabularyEntry &entry = document.entries[position];
            entry = normalizedVocabularyEntry(std::move(entry), stored);
        }
    };
    // Entries that are not observed were already normalised in place; observed ones wait until it
    // is known whether they are kept.
    if (observed.size() <= kObservedEntriesKept) {
        normaliseKept();
    } else {
        QList<ObservedRank> ranks;
        ranks.reserve(observed.size());
        for (const qsizetype position : observed)
            ranks.append(observedRankBeforeNormalising(document.entries.at(position), stored));
        QList<qsizetype> order(observed.size());
        std::iota(order.begin(), order.end(), 0);
        // Sorts indices into `observed` rather than entries, so the stable sort moves only
        // numbers. For example, with a cap of 2 and observed positions 1, 3 and 4 ranked 4, 1, 3,
        // position 3 is marked to drop.
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return ranksBefore(ranks[a], ranks[b]); });
        // Sized to every entry and true by default, so entries that are not observed are always
        // kept.
        QList<bool> keep(document.entries.size(), true);
        for (qsizetype k = kObservedEntriesKept; k < order.size(); ++k)
            keep[observed[order[k]]] = false;
        // Dropped entries are taken out first, so they are never normalised.
        observed.removeIf([&keep](qsizetype position) { return !keep[position]; });
        normaliseKept();
        QList<VocabularyEntry> kept;
        kept.reserve(document.entries.size() - (order.size() - kObservedEntriesKept));
        // Compacts the list while keeping the surviving entries in their file order.
        for (qsizetype i = 0; i < document.entries.size(); ++i) {
            if (keep[i])
                kept.append(std::move(document.entries[i]));
        }
        document.entries = std::move(kept);
    }
    document.dismissedCorrections = recentUniqueStrings(document.dismissedCorrections, kDismissedCorrectionsKept);
    // Diagnostic counters below zero are clamped to 0.
    for (auto it = document.diagnostics.begin(); it != document.diagnostics.end(); ++it)
        it.value() = std::max<qint64>(it.value(), 0);
    // Set last, because stateWith above needs the version the document was stored with.
    document.schemaVersion = kCurrentVocabularySchemaVersion;
}

} // namespace quillmere
