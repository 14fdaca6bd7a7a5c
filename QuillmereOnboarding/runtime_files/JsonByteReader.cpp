/*
 * Parses JSON from a byte range with a cursor, m_p, that only moves forward: each method reads
 * from where the last one stopped and leaves m_p just past what it consumed. members() and
 * elements() drive objects and arrays and call back into skip() or the typed read() overloads for
 * each value, while string(), numberText() and literal() handle scalars. A read returns false as
 * soon as the input leaves the narrow form it accepts, and m_p and the depth count are then left
 * partway through a value. A typed read either sets its field and reports that through took(), or
 * passes over a value of another type with skip().
 */
#include "runtime_files/JsonByteReader.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quillmere::json {

namespace {

// Always returns true so it can close a chain of && conditions; the flag is written only when the
// caller passed one.
bool took(bool *taken)
{
    if (taken)
        *taken = true;
    return true;
}

// Qt drops a U+FEFF that opens some texts and keys and keeps it in others: the tree says.
bool opensWithByteOrderMark(QByteArrayView bytes)
{
    return bytes.startsWith("\xef\xbb\xbf");
}

// Pure ASCII bytes are copied as Latin-1, which gives the same characters without a decoder. Other
// bytes go through a stateless UTF-8 decoder, and an invalid sequence or a leading byte order mark
// makes the read give up.
bool utf8(QByteArrayView bytes, bool ascii, QString &out)
{
    if (ascii) {
        out = QString::fromLatin1(bytes);
        return true;
    }
    if (opensWithByteOrderMark(bytes))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder(bytes);
    return !decoder.hasError();
}

// Encodes one code point as UTF-8. For example, U+00E9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6)=0xC3 followed by 0x80|(0xE9&0x3F)=0xA9. unicodeEscape() rejects a lone surrogate
// and combines a pair before calling here.
void appendUtf8(QByteArray &raw, char32_t c)
{
    if (c < 0x80) {
        raw.append(char(c));
    } else if (c < 0x800) {
        raw.append(char(0xc0 | (c >> 6)));
        raw.append(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        raw.append(char(0xe0 | (c >> 12)));
        raw.append(char(0x80 | ((c >> 6) & 0x3f)));
        raw.append(char(0x80 | (c & 0x3f)));
    } else {
        raw.append(char(0xf0 | (c >> 18)));
        raw.append(char(0x80 | ((c >> 12) & 0x3f)));
        raw.append(char(0x80 | ((c >> 6) & 0x3f)));
        raw.append(char(0x80 | (c & 0x3f)));
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A literal counts only when from_chars consumes all of it and the value fits in qint64;
// "9223372036854775808" fails with an out-of-range error rather than wrapping.
bool integerLiteral(QByteArrayView text, qint64 &out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

// Called just after the opening quote. The scan stops at a quote, a backslash or a control byte,
// so a key containing an escape stops on the backslash and fails the quote check below. The name
// returned is a view into the input bytes.
bool ByteReader::key(QByteArrayView &name)
{
    const char *start = m_p;
    bool ascii = true;
    while (m_p != m_end && *m_p != '"' && *m_p != '\\' && uchar(*m_p) >= 0x20) {
        ascii = ascii && uchar(*m_p) < 0x80;
        ++m_p;
    }
    if (m_p == m_end || *m_p != '"')
        return false;
    name = QByteArrayView(start, m_p - start);
    ++m_p;
    // Qt refuses a document with a key that is not UTF-8, even one nobody reads.
    return ascii || (name.isValidUtf8() && !opensWithByteOrderMark(name));
}

// The length is checked before comparing, so a truncated input such as "tru" at the very end fails
// without reading past m_end.
bool ByteReader::literal(QByteArrayView word)
{
    if (m_end - m_p < word.size() || QByteArrayView(m_p, word.size()) != word)
        return false;
    m_p += word.size();
    return true;
}

// Only chooses the path to take; a '-' with no valid number after it still fails later in
// numberText().
bool ByteReader::atNumber()
{
    return at('-') || (m_p != m_end && isDigit(*m_p));
}

// Dispatches on the first byte after white space. Anything that is not an object, array, string,
// true, false or null goes to skipNumber(), which rejects stray bytes because numberText() needs
// at least one digit. Objects and arrays recurse through members() and elements(), bounded by the
// depth limit.
bool ByteReader::skip()
{
    space();
    if (m_p == m_end)
        return false;
    switch (*m_p) {
    case '{':
        return members([this](QByteArrayView) { return skip(); });
    case '[':
        return elements([this] { return skip(); });
    case '"': {
        QString ignored;
        return string(ignored);
    }
    case 't':
        return literal("true");
    case 'f':
        return literal("false");
    case 'n':
        return literal("null");
    default:
        return skipNumber();
    }
}

bool ByteReader::slice(QByteArrayView &text)
{
    // White space is consumed before start is recorded, so the slice begins at the value's first
    // byte and ends right after its last.
    space();
    const char *start = m_p;
    if (!skip())
        return false;
    text = QByteArrayView(start, m_p - start);
    return true;
}

// Fast path: a string with no escapes is decoded straight from the input view. On the first
// backslash, the prefix scanned so far goes to escapedString() with m_p still on the backslash.
bool ByteReader::string(QString &out)
{
    if (!take('"'))
        return false;
    const char *start = m_p;
    bool ascii = true;
    while (m_p != m_end && *m_p != '"' && *m_p != '\\') {
        const uchar c = uchar(*m_p);
        // A raw byte below 0x20 is not allowed inside a JSON string, so the read gives up here.
        if (c < 0x20)
            return false;
        ascii = ascii && c < 0x80;
        ++m_p;
    }
    if (m_p == m_end)
        return false;
    if (*m_p == '"') {
        if (!utf8(QByteArrayView(start, m_p - start), ascii, out))
            return false;
        ++m_p;
        return true;
    }
    return escapedString(start, ascii, out);
}

// The rest of a string from its first escape: unescaped into UTF-8 first.
bool ByteReader::escapedString(const char *start, bool ascii, QString &out)
{
    // The prefix is copied because unescaping changes the byte count, so a view into the input can
    // no longer hold the result.
    QByteArray raw(start, m_p - start);
    while (m_p != m_end && *m_p != '"') {
        const uchar c = uchar(*m_p);
        if (c < 0x20)
            return false;
        ascii = ascii && c < 0x80;
        if (c != '\\') {
            raw.append(char(c));
            ++m_p;
            continue;
        }
        // m_p moves past the backslash before unescape() reads the escape letter; a backslash that
        // is the last input byte fails here.
        if (++m_p == m_end || !unescape(raw, ascii))
            return false;
    }
    if (m_p == m_end)
        return false;
    ++m_p;
    return utf8(raw, ascii, out);
}

// One escape, after its backslash.
bool ByteReader::unescape(QByteArray &raw, bool &ascii)
{
    // Reads the escape letter and moves past it; any letter not listed fails.
    switch (*m_p++) {
    case '"':
        raw.append('"');
        return true;
    case '\\':
        raw.append('\\');
        return true;
    case '/':
        raw.append('/');
        return true;
    case 'b':
        raw.append('\b');
        return true;
    case 'f':
        raw.append('\f');
        return true;
    case 'n':
        raw.append('\n');
        return true;
    case 'r':
        raw.append('\r');
        return true;
    case 't':
        raw.append('\t');
        return true;
    case 'u':
        return unicodeEscape(raw, ascii);
    default:
        return false;
    }
}

// An escape for a pair of surrogates is the character they make, as Qt keeps both units;
// a lone one gives up.
bool ByteReader::unicodeEscape(QByteArray &raw, bool &ascii)
{
    char32_t unit = 0;
    if (!hexUnit(m_p, unit))
        return false;
    m_p += 4;
    if (QChar::isHighSurrogate(unit)) {
        char32_t low = 0;
        // m_end - m_p < 6 guards the two indexed reads; hexUnit then checks its own four bytes.
        if (m_end - m_p < 6 || m_p[0] != '\\' || m_p[1] != 'u' || !hexUnit(m_p + 2, low) || !QChar::isLowSurrogate(low))
            return false;
        m_p += 6;
        unit = QChar::surrogateToUcs4(char16_t(unit), char16_t(low));
    } else if (QChar::isLowSurrogate(unit)) {
        return false;
    }
    appendUtf8(raw, unit);
    ascii = ascii && unit < 0x80;
    return true;
}

// Reads exactly four hex digits, in either case, without moving m_p. For example, "00e9" gives 0,
// 0, then 14, then 14*16+9=233. Fewer than four bytes left, or any non-hex character, fails.
bool ByteReader::hexUnit(const char *from, char32_t &unit) const
{
    if (m_end - from < 4)
        return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char h = from[i];
        const int digit = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        unit = unit * 16 + char32_t(digit);
    }
    return true;
}

// A number of plain JSON form; `integral` when it has no fraction and no exponent.
bool ByteReader::numberText(QByteArrayView &text, bool &integral)
{
    // Example: "-0.5e3" is accepted and marked not integral, while "-", "1." and "1e+" all fail.
    space();
    const char *start = m_p;
    if (m_p != m_end && *m_p == '-')
        ++m_p;
    const char *digits = m_p;
    while (m_p != m_end && isDigit(*m_p))
        ++m_p;
    // A leading zero may only stand alone: "0" passes and "01" fails. The zero test runs only when
    // at least one digit was read, so *digits is in range.
    if (m_p == digits || (*digits == '0' && m_p - digits > 1))
        return false;
    integral = true;
    if (m_p != m_end && *m_p == '.') {
        integral = false;
        const char *fraction = ++m_p;
        while (m_p != m_end && isDigit(*m_p))
            ++m_p;
        if (m_p == fraction)
            return false;
    }
    if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
        integral = false;
        ++m_p;
        if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
            ++m_p;
        const char *exponent = m_p;
        while (m_p != m_end && isDigit(*m_p))
            ++m_p;
        if (m_p == exponent)
            return false;
    }
    text = QByteArrayView(start, m_p - start);
    return true;
}

// An integer literal is read as Qt stores it, a 64-bit integer; one beyond that gives up.
bool ByteReader::number(double &out)
{
    QByteArrayView text;
    bool integral = false;
    if (!numberText(text, integral))
        return false;
    // Integral text goes through qint64 first, so a literal beyond 64 bits fails instead of being
    // rounded. The value is then converted to double; for example, 9007199254740993 becomes
    // 9007199254740992.
    if (integral) {
        qint64 value = 0;
        if (!integerLiteral(text, value))
            return false;
        out = double(value);
        return true;
    }
    // Text with a fraction or exponent is parsed as a double; an out-of-range or non-finite result
    // fails.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Any literal Qt takes: a finite double, an integer beyond 64 bits included.
bool ByteReader::skipNumber()
{
    QByteArrayView text;
    bool integral = false;
    if (!numberText(text, integral))
        return false;
    double value = 0;
    // Unlike number(), integral text is also parsed as a double here, so a 30-digit integer passes
    // while a value beyond the double range fails.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ByteReader::read(QString &field, bool *taken)
{
    // A non-string value is passed over, leaving field untouched and taken unset; a malformed
    // value still fails.
    if (!at('"'))
        return skip();
    return string(field) && took(taken);
}

bool ByteReader::read(QString &field, bool *taken, KeptString &kept)
{
    if (!at('"'))
        return skip();
    // The same bytes up to the kept value's closing quote are the same value; a value of
    // another length mostly has no quote there, which is looked at first.
    const qsizetype size = kept.written.size();
    // written spans from the opening quote to the closing one. For example, kept bytes of four
    // (the quoted en) match input starting with those same four bytes, so m_p jumps four and the
    // stored QString is reused without decoding.
    if (size > 0 && m_end - m_p >= size && m_p[size - 1] == '"' &&
        std::memcmp(m_p, kept.written.data(), size_t(size)) == 0) {
        m_p += size;
        field = kept.text;
        return took(taken);
    }
    const char *start = m_p;
    if (!string(field))
        return false;
    // Only a successful read replaces what is kept; a failure leaves the previous entry as it was.
    kept.written = QByteArrayView(start, m_p - start);
    kept.text = field;
    return took(taken);
}

bool ByteReader::read(QString &field, std::span<const QString *const> shared, bool *taken)
{
    if (!at('"'))
        return skip();
    // The scan stops at an escape or at any byte outside printable ASCII; only text that passes
    // can be compared to a candidate as Latin-1.
    const char *open = m_p + 1;
    const char *close = open;
    while (close != m_end && *close != '"' && *close != '\\' && uchar(*close) >= 0x20 && uchar(*close) < 0x80)
        ++close;
    if (close != m_end && *close == '"' && close != open) {
        const QLatin1StringView text(open, close - open);
        // Candidates are tried in order, with size as a cheap first filter; the first equal one is
        // assigned.
        for (const QString *candidate : shared) {
            if (candidate->size() == text.size() && *candidate == text) {
                field = *candidate;
                m_p = close + 1;
                return took(taken);
            }
        }
    }
    // With no match, or with text that has escapes or non-ASCII bytes, m_p is still at the opening
    // quote and string() reads the value normally.
    return string(field) && took(taken);
}

bool ByteReader::read(qint64 &field, bool *taken)
{
    // A non-number value is skipped, but a number with a fraction or exponent, or one beyond 64
    // bits, fails the whole read.
    if (!atNumber())
        return skip();
    QByteArrayView text;
    bool integral = false;
    // A fraction or an exponent may still be an integer to Qt (6.0); the slow way says.
    return numberText(text, integral) && integral && integerLiteral(text, field) && took(taken);
}

bool ByteReader::read(double &field, bool *taken)
{
    if (!atNumber())
        return skip();
    return number(field) && took(taken);
}

bool ByteReader::read(bool &field, bool *taken)
{
    // The comma expression sets the field only after the literal matched, then reports through
    // took(). A 't' not followed by "rue" fails rather than being skipped.
    if (at('t'))
        return literal("true") && (field = true, took(taken));
    if (at('f'))
        return literal("false") && (field = false, took(taken));
    return skip();
}

// A list takes the value only when every element has the element type.
template<typename T>
bool ByteReader::list(QList<T> &field, bool *taken)
{
    // Elements collect in a separate list, so the field is replaced only as a whole. Each element
    // uses the read() overload for T, so QList<QStringList> recurses through this template for its
    // inner lists. An element of another type is skipped and leaves the array ok, but typed turns
    // false and the field is kept. An empty array sets an empty list.
    if (!at('['))
        return skip();
    QList<T> items;
    bool typed = true;
    const bool ok = elements([&] {
        T item;
        bool itemTaken = false;
        if (!read(item, &itemTaken))
            return false;
        typed = typed && itemTaken;
        if (itemTaken)
            items.append(std::move(item));
        return true;
    });
    if (ok && typed) {
        field = std::move(items);
        took(taken);
    }
    return ok;
}

bool ByteReader::read(QStringList &field, bool *taken)
{
    return list(field, taken);
}

bool ByteReader::read(QList<QStringList> &field, bool *taken)
{
    return list(field, taken);
}

bool ByteReader::read(QMap<QString, qint64> &field, bool *taken)
{
    // members() passes only the raw key view, so ascii is recomputed here before conversion. A
    // value of another type leaves typed false and the field unchanged, while a number that is not
    // an integer literal fails the whole read.
    if (!at('{'))
        return skip();
    QMap<QString, qint64> map;
    bool typed = true;
    // Keys come back as they are written; a repeated one gives up (which one Qt keeps is
    // its own business).
    const bool ok = members([&](QByteArrayView key) {
        QString name;
        const bool ascii = std::all_of(key.begin(), key.end(), [](char c) { return uchar(c) < 0x80; });
        if (!utf8(key, ascii, name) || map.contains(name))
            return false;
        qint64 value = 0;
        bool valueTaken = false;
        if (!read(value, &valueTaken))
            return false;
        typed = typed && valueTaken;
        if (valueTaken)
            map.insert(name, value);
        return true;
    });
    if (ok && typed) {
        field = std::move(map);
        took(taken);
    }
    return ok;
}

} // namespace quillmere::json
