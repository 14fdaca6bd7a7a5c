/*
 * Edits a feedback text for the four format-bar actions and splits lines into indentation, list
 * marker and content. applyFormatAction first clamps the selection with clampedSelectionRange. It
 * then either replaces the selection with one or two line feeds, or widens it to whole lines and
 * rewrites them through formatListLines. formatListLines uses splitListMarker to drop each line's
 * old marker before adding a bullet or a number. CharacterCursor walks grapheme clusters through
 * QTextBoundaryFinder, so markers and spaces are matched as whole characters; all offsets are
 * QString UTF-16 indices.
 */
#include "transcripts/TranscriptFeedbackFormatting.h"

#include "runtime_files/TextConventions.h"

#include <QTextBoundaryFinder>

namespace quillmere {

namespace {

// Line terminators of the platform string's line-range rule.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Start of the line holding position: walks back to just after the nearest terminator, or to 0. A
// position right after a terminator is already a start and comes back unchanged; "\r\n" needs no
// special case because the scan stops at its "\n".
qsizetype lineStart(const QString &text, qsizetype position)
{
    qsizetype i = position;
    while (i > 0 && !isLineTerminator(text.at(i - 1)))
        --i;
    return i;
}

// The end of the line holding `position`, after its terminator.
qsizetype lineEnd(const QString &text, qsizetype position)
{
    const qsizetype n = text.size();
    // A terminator at position itself ends the line, so for "ab\ncd" position 2 gives 3 and
    // position 3 gives 5. A "\r\n" pair counts as one terminator, and both units are included.
    for (qsizetype i = position; i < n; ++i) {
        if (!isLineTerminator(text.at(i)))
            continue;
        if (text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            return i + 2;
        return i + 1;
    }
    return n;
}

// Characters of a line, walked one at a time without laying out the whole line.
class CharacterCursor
{
public:
    // The cursor keeps a reference to line, so the string must outlive the cursor and every copy
    // of it.
    explicit CharacterCursor(const QString &line)
        : m_line(line)
        , m_finder(QTextBoundaryFinder::Grapheme, line)
    {
    }
    qsizetype position() const { return m_position; }
    bool atEnd() const { return m_position >= m_line.size(); }
    // The grapheme cluster at the position. The next boundary is looked up once and cached in
    // m_next (-1 means not yet known); when the finder reports none, the line's end is used.
    QStringView current()
    {
        if (m_next < 0) {
            m_finder.setPosition(m_position);
            m_next = m_finder.toNextBoundary();
            if (m_next < 0)
                m_next = m_line.size();
        }
        return QStringView(m_line).sliced(m_position, m_next - m_position);
    }
    // Calls current() first so m_next is known even when the caller never asked for the character,
    // then moves there and clears the cache.
    void advance()
    {
        current();
        m_position = m_next;
        m_next = -1;
    }

private:
    const QString &m_line;
    QTextBoundaryFinder m_finder;
    qsizetype m_position = 0;
    qsizetype m_next = -1;
};

// Compares whole clusters, so a space carrying a combining mark is not a space here.
bool isSpaceOrTab(QStringView character)
{
    return character == u" " || character == u"\t";
}

} // namespace

qsizetype characterBoundaryAtOrBefore(qsizetype offset, const QString &text)
{
    // Zero and negative offsets come back unchanged.
    if (offset <= 0)
        return offset;
    // The end of the text is a boundary too, so a caret there stays where it is.
    if (offset >= text.size())
        return text.size();
    return text::characterBoundaryBefore(text, offset);
}

qsizetype characterBoundaryAtOrAfter(qsizetype offset, const QString &text)
{
    if (offset >= text.size())
        return text.size();
    // Negative offsets are raised to 0 before the lookup.
    return text::characterBoundaryAfter(text, std::max<qsizetype>(offset, 0));
}

TextRange clampedSelectionRange(TextRange selection, const QString &text)
{
    const qsizetype n = text.size();
    // Clamping first keeps both ends inside the text. Then the start moves back and the end moves
    // forward to boundaries, so a cluster cut by the selection is taken whole. For "abc", {5, 2}
    // becomes {3, 0} and {-2, 4} becomes {0, 3}.
    if (selection.location == TextRange::kNotFound)
        return TextRange{n, 0};
    const qsizetype location = std::clamp<qsizetype>(selection.location, 0, n);
    const qsizetype length = std::clamp<qsizetype>(selection.length, 0, n - location);
    const qsizetype start = characterBoundaryAtOrBefore(location, text);
    // max keeps the end at or after the start even when the start moved back.
    const qsizetype end = characterBoundaryAtOrAfter(std::max(start, location + length), text);
    return TextRange{start, end - start};
}

ListMarkerSplit splitListMarker(const QString &line)
{
    // Leading spaces and tabs, matched as whole clusters, form the indentation.
    CharacterCursor cursor(line);
    while (!cursor.atEnd() && isSpaceOrTab(cursor.current()))
        cursor.advance();
    const qsizetype restStart = cursor.position();
    const QString indentation = line.left(restStart);

    // What follows a marker that ends at the cursor: nothing, or one space or tab.
    const auto markedAt = [&](CharacterCursor &after) -> std::optional<ListMarkerSplit> {
        const QString marker = line.mid(restStart, after.position() - restStart);
        if (after.atEnd())
            return ListMarkerSplit{indentation, marker, QString()};
        if (isSpaceOrTab(after.current())) {
            after.advance();
            return ListMarkerSplit{indentation, marker, line.mid(after.position())};
        }
        return std::nullopt;
    };

    if (!cursor.atEnd()) {
        const QStringView first = cursor.current();
        // A bullet needs its separator or the line's end: "-item" has no marker and its content is
        // "-item".
        if (first == u"\u2022" || first == u"-" || first == u"*") {
            CharacterCursor after = cursor;
            after.advance();
            if (auto split = markedAt(after))
                return *split;
        }

        // A number marker is one or more clusters that text::isNumber accepts, then "." and a
        // separator: "  12. item" gives "  ", "12." and "item". A copy is used so cursor stays at
        // restStart, and a failed bullet test falls through to here.
        CharacterCursor digits = cursor;
        qsizetype count = 0;
        while (!digits.atEnd() && text::isNumber(digits.current().toString())) {
            digits.advance();
            ++count;
        }
        if (count > 0 && !digits.atEnd() && digits.current() == u".") {
            digits.advance();
            if (auto split = markedAt(digits))
                return *split;
        }
    }
    // No marker: everything after the indentation is content.
    return ListMarkerSplit{indentation, QString(), line.mid(restStart)};
}

QString formatListLines(const QString &block, bool numbered)
{
    // A trailing "\n" is kept without marking an empty last line. A trailing "\r\n" is not a split
    // point, so it stays inside the last piece.
    const bool endsWithLineFeed = block.endsWith(u'\n') && !block.endsWith(u"\r\n");
    // Split at every "\n" that is not the second half of "\r\n".
    QList<QStringView> pieces;
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (block.at(i) == u'\n' && !(i > 0 && block.at(i - 1) == u'\r')) {
            pieces.append(QStringView(block).sliced(pieceStart, i - pieceStart));
            pieceStart = i + 1;
        }
    }
    pieces.append(QStringView(block).sliced(pieceStart));

    QString result;
    // Room for roughly four extra units per line, the size of a marker such as "1. ".
    result.reserve(block.size() + pieces.size() * 4);
    int counter = 1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result.append(u'\n');
        // For "a\nb\n" the pieces are "a", "b" and "", and the result is "• a\n• b\n": the
        // separator is still appended before the skipped empty piece.
        const bool finalRemainder = i == pieces.size() - 1 && endsWithLineFeed && pieces[i].isEmpty();
        if (finalRemainder)
            continue;
        // An existing marker is dropped and replaced, so a bulleted line turns numbered instead of
        // gaining two markers; indentation is kept. Empty lines in the middle are marked too, and
        // the numbering counts them.
        const ListMarkerSplit split = splitListMarker(pieces[i].toString());
        result.append(split.indentation);
        if (numbered)
            result.append(QString::number(counter++) + QStringLiteral(". "));
        else
            result.append(QStringLiteral("\u2022 "));
        result.append(split.content);
    }
    return result;
}

FormattedText applyFormatAction(TranscriptFeedbackFormatAction action, const QString &text, TextRange selection)
{
    const TextRange r = clampedSelectionRange(selection, text);
    switch (action) {
    case TranscriptFeedbackFormatAction::lineBreak:
    case TranscriptFeedbackFormatAction::paragraph: {
        // Both kinds replace the selected text and leave a caret after the insertion: for "ab"
        // with a caret at 1, paragraph gives "a\n\nb" with the caret at 3.
        const QString inserted =
            action == TranscriptFeedbackFormatAction::lineBreak ? QStringLiteral("\n") : QStringLiteral("\n\n");
        QString result = text;
        result.replace(r.location, r.length, inserted);
        return FormattedText{result, TextRange{r.location + inserted.size(), 0}};
    }
    case TranscriptFeedbackFormatAction::bulletList:
    case TranscriptFeedbackFormatAction::numberedList: {
        const qsizetype start = lineStart(text, r.location);
        // The last selected unit, end()-1, picks the last line, so a selection ending right after
        // a line break does not pull in the next line. A caret uses its own line.
        const qsizetype end = lineEnd(text, r.length > 0 ? r.end() - 1 : r.location);
        const QString rewritten =
            formatListLines(text.mid(start, end - start), action == TranscriptFeedbackFormatAction::numberedList);
        QString result = text;
        result.replace(start, end - start, rewritten);
        // The new selection covers the whole rewritten block.
        return FormattedText{result, TextRange{start, rewritten.size()}};
    }
    }
    // Reached only for a value outside the four named actions: the text comes back unchanged with
    // the clamped selection.
    return FormattedText{text, r};
}

} // namespace quillmere
