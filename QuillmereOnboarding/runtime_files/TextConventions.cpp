/*
 * Sets the text rules the shared files use: trimming, blank checks and splitting on Unicode white
 * space, grapheme boundaries through QTextBoundaryFinder, and NFC comparison in scalar order. It
 * also covers case mapping and property tests through ICU, and timestamp and UUID strings. The
 * scalar helpers walk UTF-16 and treat an unpaired surrogate as its own value. The one-character
 * predicates look first at the scalar's ICU property, and fall back to comparing the text with its
 * upper- and lower-case mappings.
 */
#include "runtime_files/TextConventions.h"

#include <QDateTime>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cstring>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace quillmere::text {

namespace {

// Unpaired surrogates come through as their own value instead of U+FFFD, so two
// different broken texts never compare equal.
template<typename Visit>
void forEachScalar(const QString &text, Visit visit)
{
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            visit(char32_t(QChar::surrogateToUcs4(unit, text.at(i + 1).unicode())));
            ++i;
        } else {
            visit(char32_t(unit));
        }
    }
}

// The scalar that starts at `i`, with its length in UTF-16 units.
char32_t scalarAt(const QString &text, qsizetype i, int *units)
{
    const char16_t unit = text.at(i).unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        *units = 2;
        return QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
    }
    *units = 1;
    return unit;
}

// The scalar that ends just before `end`, with its length in UTF-16 units.
char32_t scalarBefore(const QString &text, qsizetype end, int *units)
{
    // This mirrors scalarAt, looking backward. `end` must be at least 1.
    const char16_t unit = text.at(end - 1).unicode();
    if (QChar::isLowSurrogate(unit) && end - 2 >= 0 && QChar::isHighSurrogate(text.at(end - 2).unicode())) {
        *units = 2;
        return QChar::surrogateToUcs4(text.at(end - 2).unicode(), unit);
    }
    *units = 1;
    return unit;
}

using IcuCaseMapping = int32_t (*)(UChar *, int32_t, const UChar *, int32_t, const char *, UErrorCode *);

QString mapCase(const QString &text, IcuCaseMapping mapping)
{
    if (text.isEmpty())
        return text;
    // QString holds UTF-16, the same 16-bit layout ICU's UChar functions read.
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    const auto sourceLength = int32_t(text.size());
    // Full mappings grow a text at most threefold; a second pass covers the rest.
    QString result(text.size() * 3 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    // The root locale: no language's special rules, final sigma still applied.
    int32_t length =
        mapping(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source, sourceLength, "", &status);
    // On overflow ICU still returns the length it needs, so one resize and a second call are
    // enough.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        status = U_ZERO_ERROR;
        length = mapping(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source, sourceLength, "",
                         &status);
    }
    // On any ICU failure the input comes back unchanged.
    if (U_FAILURE(status))
        return text;
    result.resize(length);
    return result;
}

bool isSingleScalar(const QString &character, char32_t *scalar)
{
    if (character.isEmpty())
        return false;
    int units = 0;
    *scalar = scalarAt(character, 0, &units);
    // True only when the text is exactly one scalar. "e" followed by a combining acute is two
    // units holding two scalars, so it is false.
    return units == character.size();
}

} // namespace

bool isTrimmedAway(char32_t scalar)
{
    return isWhiteSpace(scalar);
}

QString trimmed(const QString &text)
{
    // Most texts start and end with ASCII that is not white space: nothing to look up.
    const auto keptAscii = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7F; };
    if (text.isEmpty() || (keptAscii(text.front()) && keptAscii(text.back())))
        return text;
    qsizetype start = 0;
    qsizetype end = text.size();
    int units = 0;
    while (start < end && isTrimmedAway(scalarAt(text, start, &units)))
        start += units;
    while (end > start && isTrimmedAway(scalarBefore(text, end, &units)))
        end -= units;
    // When nothing was trimmed, the same string is returned without a mid() copy.
    if (start == 0 && end == text.size())
        return text;
    return text.mid(start, end - start);
}

bool isBlank(const QString &text)
{
    int units = 0;
    // An empty text never enters the loop, so it counts as blank.
    for (qsizetype i = 0; i < text.size(); i += units) {
        if (!isTrimmedAway(scalarAt(text, i, &units)))
            return false;
    }
    return true;
}

QStringList splitAtWhiteSpace(const QString &text)
{
    QStringList pieces;
    qsizetype pieceStart = 0;
    int units = 0;
    for (qsizetype i = 0; i < text.size(); i += units) {
        if (isWhiteSpace(scalarAt(text, i, &units))) {
            // Runs of white space give no empty pieces, so " a  b " splits into "a" and "b".
            if (i > pieceStart)
                pieces.append(text.mid(pieceStart, i - pieceStart));
            pieceStart = i + units;
        }
    }
    if (pieceStart < text.size())
        pieces.append(text.mid(pieceStart));
    return pieces;
}

QList<qsizetype> characterBoundaries(const QString &text)
{
    // The list always starts with 0, so an empty text gives [0], which is zero characters.
    QList<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1) {
        // Only positions past the last stored one are added, so the list stays strictly
        // increasing.
        if (position > boundaries.last())
            boundaries.append(position);
    }
    // The text's end is always the last entry, even if the finder did not report it.
    if (boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

bool isCharacterBoundary(const QString &text, qsizetype offset)
{
    // Offsets 0 and the text's length are boundaries; negative offsets and offsets past the end
    // are not.
    if (offset <= 0 || offset >= text.size())
        return offset == 0 || offset == text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(offset);
    return finder.isAtBoundary();
}

namespace {
qsizetype nearestCharacterBoundary(const QString &text, qsizetype offset, bool forward)
{
    // Out-of-range offsets are clamped to 0 or the text's length before any lookup.
    if (offset <= 0)
        return 0;
    if (offset >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(offset);
    if (finder.isAtBoundary())
        return offset;
    const qsizetype found = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    // When the finder finds nothing, the matching end of the text is used.
    if (found < 0)
        return forward ? text.size() : 0;
    return found;
}
} // namespace

qsizetype characterBoundaryBefore(const QString &text, qsizetype offset)
{
    return nearestCharacterBoundary(text, offset, false);
}

qsizetype characterBoundaryAfter(const QString &text, qsizetype offset)
{
    return nearestCharacterBoundary(text, offset, true);
}

QStringList characters(const QString &text)
{
    const QList<qsizetype> boundaries = characterBoundaries(text);
    QStringList result;
    // The boundary list holds at least one entry, so this reserve is never negative.
    result.reserve(boundaries.size() - 1);
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i)
        result.append(text.mid(boundaries[i], boundaries[i + 1] - boundaries[i]));
    return result;
}

qsizetype characterCount(const QString &text)
{
    return characterBoundaries(text).size() - 1;
}

QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    // Equal raw texts skip normalization altogether.
    if (a == b)
        return true;
    return canonical(a) == canonical(b);
}

int compareScalars(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    // Sorting thousands of timestamps compares long equal prefixes: four units at a time
    // up to the word that differs.
    qsizetype i = 0;
    // Each step compares 8 bytes, four UTF-16 units, for equality only. The break leaves i at the
    // start of the block that differs, and the per-unit loop then finds the exact unit and orders
    // it.
    for (; i + 4 <= common; i += 4) {
        quint64 x = 0;
        quint64 y = 0;
        std::memcpy(&x, a.utf16() + i, sizeof x);
        std::memcpy(&y, b.utf16() + i, sizeof y);
        if (x != y)
            break;
    }
    for (; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // At the first difference, a surrogate stands for a scalar above U+FFFF, which
        // must sort after every unit that is not a surrogate.
        const bool xHigh = QChar::isSurrogate(x);
        const bool yHigh = QChar::isSurrogate(y);
        // Raw unit order would put a high surrogate such as 0xD83D before U+FFFD, yet its scalar
        // is larger, so the surrogate side sorts after. Two surrogates compare by unit, which
        // keeps scalar order.
        if (xHigh != yHigh)
            return xHigh ? 1 : -1;
        return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // When one text is a prefix of the other, the shorter sorts first.
    return a.size() < b.size() ? -1 : 1;
}

int compareCanonical(const QString &a, const QString &b)
{
    return compareScalars(canonical(a), canonical(b));
}

bool canonicalLess(const QString &a, const QString &b)
{
    return compareCanonical(a, b) < 0;
}

QString lowercased(const QString &text)
{
    // ASCII lowercases the same under any mapping; most texts in the shared files are
    // ASCII and already lower case, and are given back without a copy.
    qsizetype firstUpper = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Any unit at or above 0x80 sends the whole text through the full ICU mapping.
        if (c >= 0x80)
            return mapCase(text, u_strToLower);
        if (firstUpper < 0 && c >= u'A' && c <= u'Z')
            firstUpper = i;
    }
    if (firstUpper < 0)
        return text;
    QString result = text;
    QChar *units = result.data();
    // The copy is made only here, and only units from the first capital onward are looked at.
    for (qsizetype i = firstUpper; i < result.size(); ++i) {
        if (units[i] >= u'A' && units[i] <= u'Z')
            units[i] = QChar(units[i].unicode() + (u'a' - u'A'));
    }
    return result;
}

QString uppercased(const QString &text)
{
    return mapCase(text, u_strToUpper);
}

bool isWhiteSpace(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_WHITE_SPACE);
}

bool isAlphabetic(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_ALPHABETIC);
}

bool isLetterOrMark(char32_t scalar)
{
    return (U_GET_GC_MASK(UChar32(scalar)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isUppercaseLetter(char32_t scalar)
{
    // Titlecase letters count as upper case here.
    return (U_GET_GC_MASK(UChar32(scalar)) & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0;
}

bool isLowercaseLetter(char32_t scalar)
{
    return (U_GET_GC_MASK(UChar32(scalar)) & U_GC_LL_MASK) != 0;
}

bool isNumeric(char32_t scalar)
{
    // Any numeric type counts, not only decimal digits.
    return u_getIntPropertyValue(UChar32(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool hasUppercaseProperty(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_UPPERCASE);
}

bool hasLowercaseProperty(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_LOWERCASE);
}

bool hasCasedProperty(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_CASED);
}

QList<char32_t> scalars(const QString &text)
{
    QList<char32_t> result;
    result.reserve(text.size());
    forEachScalar(text, [&](char32_t scalar) { result.append(scalar); });
    return result;
}

char32_t firstScalar(const QString &text)
{
    // An empty text gives scalar 0.
    if (text.isEmpty())
        return 0;
    int units = 0;
    return scalarAt(text, 0, &units);
}

bool isLetter(const QString &character)
{
    // Only the first scalar is tested, so "a1" counts as a letter.
    return !character.isEmpty() && isAlphabetic(firstScalar(character));
}

bool isNumber(const QString &character)
{
    return !character.isEmpty() && isNumeric(firstScalar(character));
}

bool isWhiteSpaceCharacter(const QString &character)
{
    return !character.isEmpty() && isWhiteSpace(firstScalar(character));
}

bool isCased(const QString &character)
{
    char32_t scalar = 0;
    if (isSingleScalar(character, &scalar) && hasCasedProperty(scalar))
        return true;
    // For text that is not a single cased scalar, it is cased when either mapping changes it.
    return !character.isEmpty() && (uppercased(character) != character || lowercased(character) != character);
}

bool isUppercase(const QString &character)
{
    char32_t scalar = 0;
    if (isSingleScalar(character, &scalar) && hasUppercaseProperty(scalar))
        return true;
    // Upper case means the upper-case mapping leaves the text unchanged and the text is cased, so
    // "1" is not upper case.
    return uppercased(character) == character && isCased(character);
}

bool isLowercase(const QString &character)
{
    char32_t scalar = 0;
    if (isSingleScalar(character, &scalar) && hasLowercaseProperty(scalar))
        return true;
    return lowercased(character) == character && isCased(character);
}

QString nowTimestamp()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The milliseconds are dropped, so the ISO text ends at whole seconds.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now.toString(Qt::ISODate);
}

QString newUuidString()
{
    // This gives a hyphenated UUID without braces, in upper case, the same form installID writes.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString newCompactUuidString()
{
    // Id128 gives the 32 hex digits with no hyphens or braces; they are lowercased here.
    return QUuid::createUuid().toString(QUuid::Id128).toLower();
}

} // namespace quillmere::text
