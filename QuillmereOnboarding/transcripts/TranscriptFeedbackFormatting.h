#pragma once

#include <QMetaType>
#include <QString>

#include <limits>

namespace quillmere {

// A selection in a text: location and length in UTF-16 units (QString's own units).
struct TextRange {
    // No selection at all.
    static constexpr qsizetype kNotFound = std::numeric_limits<qsizetype>::max();

    qsizetype location = kNotFound;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange &) const = default;
};

// The four actions of the expected-output format bar.
enum class TranscriptFeedbackFormatAction { lineBreak, paragraph, bulletList, numberedList };

struct FormattedText {
    QString text;
    TextRange selection;
};

struct ListMarkerSplit {
    QString indentation;
    QString marker; // empty when the line has none
    QString content;
    bool operator==(const ListMarkerSplit &) const = default;
};

// The action applied to the text and the selection (clamped and widened first).
FormattedText applyFormatAction(TranscriptFeedbackFormatAction action, const QString &text, TextRange selection);

// Marks every line of a block of whole lines ("\n" separates; "\r\n" does not split).
QString formatListLines(const QString &block, bool numbered);

// A line's indentation, list marker ("•", "-", "*" or numbers and ".") and content.
ListMarkerSplit splitListMarker(const QString &line);

// A selection inside the text whose ends are character boundaries; only ever widened.
// "Not found" becomes a caret at the end.
TextRange clampedSelectionRange(TextRange selection, const QString &text);

// A boundary is an offset where a character starts, or the text's length.
qsizetype characterBoundaryAtOrBefore(qsizetype offset, const QString &text);
qsizetype characterBoundaryAtOrAfter(qsizetype offset, const QString &text);

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::TextRange)
