/*
 * Builds the JSON report for one transcript correction and measures how the corrected text differs
 * from the typed one. prepareFeedbackRequest reads or checks the audio clip, fills the transcript
 * section from the history entry and the feedback section from the draft. The context fields are
 * filled only when the draft includes them. It then derives three change flags and a word-level
 * edit script. The flags share normalizedLineEndings, contentWords and lineStructure, which use
 * splitListMarker so list markers count as formatting rather than as words. Each payload struct's
 * toJson nests into TranscriptFeedbackPayload::toJson, leaving absent optional values out.
 */
#include "transcripts/TranscriptFeedbackPayload.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"
#include "transcripts/TranscriptFeedbackFormatting.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace quillmere {

namespace {

// Empty or whitespace-only values become nothing, so the key is left out rather than sent as an
// empty string.
std::optional<QString> trimmedNonEmpty(const QString &value)
{
    QString trimmed = text::trimmed(value);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Inserts nothing for an empty optional; this is how toJson leaves out absent keys instead of
// writing null.
template<typename T>
void insertIfPresent(QJsonObject &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

// Each correction becomes a nested array of its strings, in order.
QJsonArray correctionsJson(const QList<QStringList> &corrections)
{
    QJsonArray array;
    for (const QStringList &correction : corrections)
        array.append(json::fromStringList(correction));
    return array;
}

// Maps each word through text::canonical, keeping order and count; every word comparison below
// goes through this.
QStringList canonicalWords(const QStringList &words)
{
    QStringList result;
    result.reserve(words.size());
    for (const QString &word : words)
        result.append(text::canonical(word));
    return result;
}

} // namespace

QJsonObject TranscriptFeedbackWordDiff::toJson() const
{
    return QJsonObject{
        {QStringLiteral("kind"), kind}, {QStringLiteral("offset"), offset}, {QStringLiteral("value"), value}};
}

QJsonObject TranscriptFeedbackTranscriptPayload::toJson() const
{
    // id, created_at, the two texts, the booleans and applied_corrections are always written; each
    // optional field only when present.
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("created_at"), created_at);
    insertIfPresent(o, "app_name", app_name);
    insertIfPresent(o, "window_title", window_title);
    insertIfPresent(o, "target_label", target_label);
    insertIfPresent(o, "model_name", model_name);
    insertIfPresent(o, "preview_model_name", preview_model_name);
    o.insert(QStringLiteral("inserted_text"), inserted_text);
    o.insert(QStringLiteral("recognized_text"), recognized_text);
    o.insert(QStringLiteral("voice_send_used"), voice_send_used);
    insertIfPresent(o, "audio_duration_ms", audio_duration_ms);
    insertIfPresent(o, "audio_file_name", audio_file_name);
    insertIfPresent(o, "raw_recognition_text", raw_recognition_text);
    insertIfPresent(o, "context_prompt", context_prompt);
    // A candidate list that is set but empty is still written, as an empty array.
    if (context_name_candidates)
        o.insert(QStringLiteral("context_name_candidates"), json::fromStringList(*context_name_candidates));
    o.insert(QStringLiteral("context_available"), context_available);
    o.insert(QStringLiteral("applied_corrections"), correctionsJson(applied_corrections));
    insertIfPresent(o, "formatting_input_text", formatting_input_text);
    insertIfPresent(o, "formatting_output_text", formatting_output_text);
    insertIfPresent(o, "runtime_version", runtime_version);
    insertIfPresent(o, "runtime_build_id", runtime_build_id);
    return o;
}

QJsonObject TranscriptFeedbackBodyPayload::toJson() const
{
    QJsonArray diff;
    for (const TranscriptFeedbackWordDiff &change : word_diff)
        diff.append(change.toJson());
    QJsonObject o;
    o.insert(QStringLiteral("corrected_text"), corrected_text);
    insertIfPresent(o, "notes", notes);
    o.insert(QStringLiteral("text_changed"), text_changed);
    o.insert(QStringLiteral("content_changed"), content_changed);
    o.insert(QStringLiteral("formatting_changed"), formatting_changed);
    o.insert(QStringLiteral("word_diff"), diff);
    return o;
}

QJsonObject TranscriptFeedbackPayload::toJson() const
{
    return QJsonObject{{QStringLiteral("schema_version"), schema_version},
                       {QStringLiteral("exported_at"), exported_at},
                       {QStringLiteral("transcript"), transcript.toJson()},
                       {QStringLiteral("feedback"), feedback.toJson()}};
}

// "\r\n" must be replaced first: replacing "\r" first would turn one "\r\n" into two line feeds.
// "a\r\n\rb" becomes "a\n\nb".
QString normalizedLineEndings(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

// Splits on "\n" only, so callers normalize line endings first. Each line loses its indentation
// and marker before its words are taken, so "- apple pie" and "apple pie" give the same words.
QStringList contentWords(const QString &text)
{
    QStringList words;
    for (const QString &line : text.split(u'\n'))
        words.append(text::splitAtWhiteSpace(splitListMarker(line).content));
    return words;
}

LineStructure lineStructure(const QString &text)
{
    // newlineRuns lists the lengths of consecutive "\n" runs in order, leading and trailing runs
    // included: "a\n\nb\nc\n" gives [2, 1, 1].
    LineStructure structure;
    qint64 run = 0;
    for (const QChar c : text) {
        if (c == u'\n') {
            ++run;
        } else if (run > 0) {
            structure.newlineRuns.append(run);
            run = 0;
        }
    }
    if (run > 0)
        structure.newlineRuns.append(run);
    // One prefix per line, empty for a line with no indentation or marker, so the list's length
    // also tracks the line count.
    for (const QString &line : text.split(u'\n')) {
        const ListMarkerSplit split = splitListMarker(line);
        structure.linePrefixes.append(split.indentation + split.marker);
    }
    return structure;
}

bool isFormattingChanged(const QString &typed, const QString &corrected)
{
    const QString o = normalizedLineEndings(typed);
    const QString c = normalizedLineEndings(corrected);
    // Texts equal in canonical form have no change of any kind.
    if (text::canonicallyEqual(o, c))
        return false;
    const LineStructure os = lineStructure(o);
    const LineStructure cs = lineStructure(c);
    // A different layout of breaks and paragraphs, or different indentation or markers on any
    // line, counts as formatting.
    if (os.newlineRuns != cs.newlineRuns)
        return true;
    if (canonicalWords(os.linePrefixes) != canonicalWords(cs.linePrefixes))
        return true;
    // With layout and prefixes the same, matching content words mean the texts differ only in
    // whitespace within lines, which is formatting. Different words are a word change rather than
    // formatting, so "a b" against "a c" gives false.
    return canonicalWords(contentWords(o)) == canonicalWords(contentWords(c));
}

QList<TranscriptFeedbackWordDiff> computeWordDiff(const QString &typed, const QString &corrected)
{
    // Words are compared in canonical form but reported with their own typed or corrected
    // spelling.
    const QStringList a = text::splitAtWhiteSpace(typed);
    const QStringList b = text::splitAtWhiteSpace(corrected);
    const QStringList ca = canonicalWords(a);
    const QStringList cb = canonicalWords(b);
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // The edit distance never exceeds n + m, so the search below always ends with found set.
    const qsizetype max = n + m;
    const qsizetype offset = max + 1;
    // v[offset + k] is the furthest x reached on diagonal k = x - y, sized for k from -max-1 to
    // max+1. Setting diagonal 1 to 0 makes round 0 start at (0, 0) by a move down from it.
    QList<qsizetype> v(2 * max + 3, 0);
    v[offset + 1] = 0;
    // The furthest points before each round, only the diagonals that round can read
    // (-d-1 .. d+1), so the trace grows with the square of the edit distance, not with
    // the distance times the word count.
    QList<QList<qsizetype>> trace;
    // Reads diagonal k from the snapshot taken before round d, whose first entry is diagonal -d-1.
    const auto furthestBefore = [&](qsizetype d, qsizetype k) { return trace[d][k + d + 1]; };
    // A move down (from diagonal k+1, an insertion) is forced at k = -d, and a move right (from
    // k-1, a removal) at k = d. Between them, the neighbour with the larger x wins.
    const auto startsDown = [](qsizetype k, qsizetype d, qsizetype onLeft, qsizetype onRight) {
        return k == -d || (k != d && onLeft < onRight);
    };

    qsizetype found = -1;
    for (qsizetype d = 0; d <= max && found < 0; ++d) {
        // Past the cap, the plain script keeps the usual order: removals from the last typed word
        // down, then insertions from the first corrected word up.
        if (d > kMaxWordDiffEdits) {
            QList<TranscriptFeedbackWordDiff> plain;
            plain.reserve(n + m);
            for (qsizetype i = n - 1; i >= 0; --i)
                plain.append({QStringLiteral("remove"), i, a[i]});
            for (qsizetype j = 0; j < m; ++j)
                plain.append({QStringLiteral("insert"), j, b[j]});
            return plain;
        }
        // The snapshot is taken before the round changes v, because backtracking needs exactly the
        // values this round read.
        trace.append(v.mid(offset - d - 1, 2 * d + 3));
        for (qsizetype k = -d; k <= d; k += 2) {
            const bool down = startsDown(k, d, v[offset + k - 1], v[offset + k + 1]);
            qsizetype x = down ? v[offset + k + 1] : v[offset + k - 1] + 1;
            qsizetype y = x - k;
            // Matching words are followed along the diagonal without counting as edits.
            while (x < n && y < m && ca[x] == cb[y]) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }

    QList<TranscriptFeedbackWordDiff> removals;
    QList<TranscriptFeedbackWordDiff> insertions;
    qsizetype x = n;
    qsizetype y = m;
    // Backtracks from the end; each round undid one edit. A move down inserted b[previousY], and a
    // move right removed a[previousX]. Diagonal steps are matches and add no entry.
    for (qsizetype d = found; d > 0; --d) {
        const qsizetype k = x - y;
        const bool down = startsDown(k, d, furthestBefore(d, k - 1), furthestBefore(d, k + 1));
        const qsizetype previousK = down ? k + 1 : k - 1;
        const qsizetype previousX = furthestBefore(d, previousK);
        const qsizetype previousY = previousX - previousK;
        if (previousK == k + 1)
            insertions.append({QStringLiteral("insert"), previousY, b[previousY]});
        else
            removals.append({QStringLiteral("remove"), previousX, a[previousX]});
        x = previousX;
        y = previousY;
    }
    // Removal offsets index typed words and insertion offsets index corrected words. Removing from
    // the highest offset keeps lower offsets valid, and inserting in ascending order into what
    // remains rebuilds the corrected words. "a b" against "a c" gives remove 1 "b", then insert 1
    // "c".
    std::sort(removals.begin(), removals.end(), [](const auto &l, const auto &r) { return l.offset > r.offset; });
    std::sort(insertions.begin(), insertions.end(), [](const auto &l, const auto &r) { return l.offset < r.offset; });
    return removals + insertions;
}

// Matched on the lower-cased suffix, so "clip.WAV" is audio/wav; any other suffix is sent as
// generic binary.
QString audioContentType(const QString &fileURL)
{
    const QString extension = QFileInfo(fileURL).suffix().toLower();
    if (extension == u"wav")
        return QStringLiteral("audio/wav");
    if (extension == u"mp3")
        return QStringLiteral("audio/mpeg");
    if (extension == u"m4a")
        return QStringLiteral("audio/mp4");
    return QStringLiteral("application/octet-stream");
}

std::optional<TranscriptFeedbackPreparedRequest> prepareFeedbackRequest(const TranscriptHistoryEntry &entry,
                                                                        const feedbackDraft &draft, QString *error,
                                                                        ClipReading reading, qint64 clipMaxBytes)
{
    TranscriptFeedbackPreparedRequest request;
    // An entry without a clip is not a failure: the report goes without an attachment.
    if (draft.includeAudio) {
        if (const std::optional<QString> clip = entryAudioURL(entry)) {
            // The path comes from the runtime's file: only a regular file inside the audio folder is read.
            const std::optional<QString> usable = usableClipPath(entry);
            std::optional<QByteArray> data;
            // checkOnly still needs the path check to pass but skips the read, leaving the data
            // empty.
            if (usable && reading == ClipReading::checkOnly)
                data = QByteArray();
            else if (usable)
                data = fileio::readFile(*usable, fileio::ReadRule{clipMaxBytes, true});
            // A failed path check and a failed or oversized read both end here; the message names
            // the entry's clip, not the checked path.
            if (!data) {
                if (error)
                    *error = QStringLiteral("The audio clip could not be read: %1").arg(*clip);
                return std::nullopt;
            }
            // sourceURL is the checked path, while the file name and content type come from the
            // entry's clip.
            request.audioAttachment = TranscriptFeedbackPreparedAttachment{*usable, QFileInfo(*clip).fileName(),
                                                                           audioContentType(*clip), *data};
        }
    }

    const QString typed = entryDisplayText(entry);
    const QString &corrected = draft.correctedText;
    TranscriptFeedbackPayload &payload = request.payload;
    payload.exported_at = text::nowTimestamp();

    TranscriptFeedbackTranscriptPayload &t = payload.transcript;
    t.id = entry.id;
    t.created_at = entry.created_at;
    // Without context these fields stay empty and are left out of the JSON.
    if (draft.includeContext) {
        t.app_name = trimmedNonEmpty(entry.app_name);
        t.window_title = trimmedNonEmpty(entry.window_title);
        t.target_label = trimmedNonEmpty(entry.target_label);
        t.context_prompt = trimmedNonEmpty(entry.context_prompt);
        t.context_name_candidates = entry.context_name_candidates;
    }
    t.model_name = trimmedNonEmpty(entry.model_name);
    t.preview_model_name = trimmedNonEmpty(entry.preview_model_name);
    t.inserted_text = typed;
    t.recognized_text = entryRecognizedText(entry);
    t.voice_send_used = entry.voice_send_used;
    // Duration and file name are sent only when a clip travels with the report.
    if (request.audioAttachment) {
        t.audio_duration_ms = entry.audio_duration_ms;
        t.audio_file_name = request.audioAttachment->fileName;
    }
    t.raw_recognition_text = trimmedNonEmpty(entry.raw_recognition_text);
    t.context_available = entry.context_available;
    t.applied_corrections = entry.applied_corrections;
    t.formatting_input_text = trimmedNonEmpty(entry.formatting_input_text);
    t.formatting_output_text = trimmedNonEmpty(entry.formatting_output_text);
    t.runtime_version = trimmedNonEmpty(entry.runtime_version);
    t.runtime_build_id = trimmedNonEmpty(entry.runtime_build_id);

    TranscriptFeedbackBodyPayload &f = payload.feedback;
    f.corrected_text = corrected;
    f.notes = trimmedNonEmpty(draft.notes);
    // No trimming or line-ending change: a trailing space or line break typed into the
    // expected output counts. Equality stays canonical.
    f.text_changed = !text::canonicallyEqual(typed, corrected);
    // The word lists are compared after line endings are normalized and markers removed, so
    // relayout or re-marking alone is not a content change.
    f.content_changed = canonicalWords(contentWords(normalizedLineEndings(typed))) !=
                        canonicalWords(contentWords(normalizedLineEndings(corrected)));
    f.formatting_changed = isFormattingChanged(typed, corrected);
    // The diff works on the texts as given, without normalizing line endings.
    f.word_diff = computeWordDiff(typed, corrected);
    return request;
}

} // namespace quillmere
