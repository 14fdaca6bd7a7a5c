#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The text rules the transcript history, the feedback reports and the vocabulary share:
// what trimming and blank mean, what a character is, when two texts are equal and how
// they order, lower-casing, the character properties, the per-edit time text and the
// two forms of a random identifier.
//
// A scalar is one Unicode code point; an unpaired surrogate counts as a scalar of its
// own value, so no input is ever rejected. A character is a user-perceived character
// (an extended grapheme cluster).
namespace quillmere::text {

// --- Trimming ---

// Unicode White_Space, which holds U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isTrimmedAway(char32_t scalar);
// Without white space and line breaks at both ends.
QString trimmed(const QString &text);
// Empty after trimming.
bool isBlank(const QString &text);
// The pieces between runs of White_Space scalars; empty pieces dropped.
QStringList splitAtWhiteSpace(const QString &text);

// --- Characters ---

// Offsets (UTF-16 units) where a character starts, then the text's length; {0} for "".
QList<qsizetype> characterBoundaries(const QString &text);
bool isCharacterBoundary(const QString &text, qsizetype offset);
// The nearest boundary at or before / at or after an offset, clamped to 0..length.
qsizetype characterBoundaryBefore(const QString &text, qsizetype offset);
qsizetype characterBoundaryAfter(const QString &text, qsizetype offset);
QStringList characters(const QString &text);
qsizetype characterCount(const QString &text);

// --- Equality and order ---

// Canonical composition (NFC).
QString canonical(const QString &text);
// Canonically equivalent: equal after NFC.
bool canonicallyEqual(const QString &a, const QString &b);
// Negative, 0 or positive by Unicode scalar order (not UTF-16 unit order, which puts
// characters beyond U+FFFF before U+E000..U+FFFF).
int compareScalars(QStringView a, QStringView b);
// Scalar order of the canonical forms; 0 exactly when canonicallyEqual.
int compareCanonical(const QString &a, const QString &b);
bool canonicalLess(const QString &a, const QString &b);

// --- Case mapping (full mappings, locale-independent) ---

QString lowercased(const QString &text);
QString uppercased(const QString &text);

// --- Scalar properties ---

bool isWhiteSpace(char32_t scalar);
// The Alphabetic property.
bool isAlphabetic(char32_t scalar);
// General category L* or M*.
bool isLetterOrMark(char32_t scalar);
// General category Lu or Lt.
bool isUppercaseLetter(char32_t scalar);
// General category Ll.
bool isLowercaseLetter(char32_t scalar);
// Numeric_Type other than None: digits of every script, superscripts, fractions, Roman numerals.
bool isNumeric(char32_t scalar);
// The Uppercase, Lowercase and Cased properties.
bool hasUppercaseProperty(char32_t scalar);
bool hasLowercaseProperty(char32_t scalar);
bool hasCasedProperty(char32_t scalar);

// The scalars of a text, in order.
QList<char32_t> scalars(const QString &text);
// The first scalar; 0 for "".
char32_t firstScalar(const QString &text);

// --- Character properties (`character` is one user-perceived character) ---

// Letter, number and white space go by the character's first scalar.
bool isLetter(const QString &character);
bool isNumber(const QString &character);
bool isWhiteSpaceCharacter(const QString &character);
// A single scalar with the Cased property, or one that case mapping changes.
bool isCased(const QString &character);
// A single scalar with the Uppercase property, or cased and unchanged by upper-casing.
bool isUppercase(const QString &character);
// The mirror of isUppercase.
bool isLowercase(const QString &character);

// --- Time and identifiers ---

// The current time in UTC to the second: "2025-01-31T09:15:00Z".
QString nowTimestamp();
// A random UUID, 36 characters, upper-case hex in 8-4-4-4-12 groups.
QString newUuidString();
// A random UUID without hyphens, lower-case: 32 hex digits.
QString newCompactUuidString();

} // namespace quillmere::text
