#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyEntryKeys.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quillmere {

using vocabulary_detail::EntryKey;
using vocabulary_detail::entryKey;

namespace {

// Reads the document straight from its bytes, without building a JSON tree first: the
// tree costs more than the rest of a load. It gives up (nothing) wherever it is not sure
// to read exactly what Qt's parser and the tolerant decoder above would (an escape for a
// surrogate, a control character, a duplicate key, a fraction where an integer is read,
// bytes that are not UTF-8, anything that is not plain JSON), and the caller then reads
// the bytes the slow way, which also refuses what is broken.
class DirectReader
{
public:
    explicit DirectReader(const QByteArray &bytes)
        : m_p(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    {
    }

    std::optional<VocabularyDocument> document()
    {
        VocabularyDocument d;
        unsigned seen = 0;
        bool ok = members([&](QByteArrayView key) {
            const auto once = [&](unsigned bit) {
                if (seen & bit)
                    return false;
                seen |= bit;
                return true;
            };
            if (key == "entries")
                return once(1) && entries(d.entries);
            if (key == "schema_version")
                return once(2) && integer(d.schemaVersion);
            if (key == "automatic_learning_enabled")
                return once(4) && boolean(d.automaticLearningEnabled);
            if (key == "dismissed_corrections")
                return once(8) && strings(d.dismissedCorrections);
            if (key == "diagnostics")
                return once(16) && integers(d.diagnostics);
            return skip(0);
        });
        space();
        if (!ok || m_p != m_end)
            return std::nullopt;
        return d;
    }

private:
    const char *m_p;
    const char *m_end;

    static constexpr int kMaxDepth = 64;

    void space()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool at(char c)
    {
        space();
        return m_p != m_end && *m_p == c;
    }
    bool take(char c)
    {
        if (!at(c))
            return false;
        ++m_p;
        return true;
    }
    bool literal(QByteArrayView word)
    {
        if (m_end - m_p < word.size() || QByteArrayView(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // An object's members: `member(key)` reads each value, given the key's UTF-8 bytes as
    // written. Keys with an escape give up.
    template<typename Member>
    bool members(Member member)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        for (;;) {
            if (!take('"'))
                return false;
            const char *key = m_p;
            while (m_p != m_end && *m_p != '"' && *m_p != '\\' && uchar(*m_p) >= 0x20)
                ++m_p;
            if (m_p == m_end || *m_p != '"')
                return false;
            const QByteArrayView name(key, m_p - key);
            ++m_p;
            if (!take(':') || !member(name))
                return false;
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }
    // An array's elements: `element()` reads each.
    template<typename Element>
    bool elements(Element element)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        for (;;) {
            if (!element())
                return false;
            if (take(']'))
                return true;
            if (!take(','))
                return false;
        }
    }

    // Any value, read for its syntax only.
    bool skip(int depth)
    {
        space();
        if (depth > kMaxDepth || m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            return members([&](QByteArrayView) { return skip(depth + 1); });
        case '[':
            return elements([&] { return skip(depth + 1); });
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
        default: {
            double ignored = 0;
            return number(ignored);
        }
        }
    }

    bool string(QString &out)
    {
        if (!take('"'))
            return false;
        const char *start = m_p;
        bool ascii = true;
        while (m_p != m_end && *m_p != '"' && *m_p != '\\') {
            const uchar c = uchar(*m_p);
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
    bool escapedString(const char *start, bool ascii, QString &out)
    {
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
            if (++m_p == m_end || !unescape(raw, ascii))
                return false;
        }
        if (m_p == m_end)
            return false;
        ++m_p;
        return utf8(raw, ascii, out);
    }
    // One escape, after its backslash.
    bool unescape(QByteArray &raw, bool &ascii)
    {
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
    bool unicodeEscape(QByteArray &raw, bool &ascii)
    {
        if (m_end - m_p < 4)
            return false;
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_p[i];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            unit = unit * 16 + char32_t(digit);
        }
        m_p += 4;
        if (QChar::isSurrogate(unit))
            return false;
        const QString one = QChar(char16_t(unit));
        raw.append(one.toUtf8());
        ascii = ascii && unit < 0x80;
        return true;
    }
    static bool utf8(QByteArrayView bytes, bool ascii, QString &out)
    {
        if (ascii) {
            out = QString::fromLatin1(bytes);
            return true;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = decoder(bytes);
        return !decoder.hasError();
    }

    // A number of plain JSON form; an integer literal is read as Qt stores it, a 64-bit
    // integer, and an integer literal beyond that gives up.
    bool numberText(QByteArrayView &text, bool &integral)
    {
        space();
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        const char *digits = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        if (m_p == digits || (*digits == '0' && m_p - digits > 1))
            return false;
        integral = true;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            const char *fraction = ++m_p;
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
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
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == exponent)
                return false;
        }
        text = QByteArrayView(start, m_p - start);
        return true;
    }
    bool integerLiteral(QByteArrayView text, qint64 &out)
    {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc() && end == text.data() + text.size();
    }
    bool number(double &out)
    {
        QByteArrayView text;
        bool integral = false;
        if (!numberText(text, integral))
            return false;
        if (integral) {
            qint64 value = 0;
            if (!integerLiteral(text, value))
                return false;
            out = double(value);
            return true;
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
    }

    // The typed fields: a value of another type is read and leaves the field as it is.
    bool text(QString &field)
    {
        if (!at('"'))
            return skip(1);
        return string(field);
    }
    bool integer(qint64 &field)
    {
        if (!at('-') && !(m_p != m_end && *m_p >= '0' && *m_p <= '9'))
            return skip(1);
        QByteArrayView text;
        bool integral = false;
        // A fraction or an exponent may still be an integer to Qt (6.0); the slow way says.
        return numberText(text, integral) && integral && integerLiteral(text, field);
    }
    bool real(double &field)
    {
        if (!at('-') && !(m_p != m_end && *m_p >= '0' && *m_p <= '9'))
            return skip(1);
        return number(field);
    }
    bool boolean(bool &field)
    {
        if (at('t'))
            return literal("true") && (field = true, true);
        if (at('f'))
            return literal("false") && (field = false, true);
        return skip(1);
    }
    bool strings(QStringList &field)
    {
        if (!at('['))
            return skip(1);
        QStringList list;
        bool typed = true;
        const bool ok = elements([&] {
            if (!at('"')) {
                typed = false;
                return skip(2);
            }
            QString item;
            if (!string(item))
                return false;
            list.append(std::move(item));
            return true;
        });
        if (ok && typed)
            field = std::move(list);
        return ok;
    }
    bool integers(QMap<QString, qint64> &field)
    {
        if (!at('{'))
            return skip(1);
        QMap<QString, qint64> map;
        bool typed = true;
        // Keys come back as they are written; an escaped or repeated one gives up.
        const bool ok = members([&](QByteArrayView key) {
            QString name;
            const bool ascii = std::all_of(key.begin(), key.end(), [](char c) { return uchar(c) < 0x80; });
            if (!utf8(key, ascii, name) || map.contains(name))
                return false;
            if (!at('-') && !(m_p != m_end && *m_p >= '0' && *m_p <= '9')) {
                typed = false;
                return skip(2);
            }
            qint64 value = 0;
            if (!integer(value))
                return false;
            map.insert(name, value);
            return true;
        });
        if (ok && typed)
            field = std::move(map);
        return ok;
    }

    bool entries(QList<VocabularyEntry> &out)
    {
        if (!at('['))
            return skip(1);
        QList<VocabularyEntry> list;
        const bool ok = elements([&] {
            if (!at('{'))
                return skip(1);
            const char *start = m_p;
            VocabularyEntry e = defaultVocabularyEntry(QString());
            bool hasId = false;
            if (!entry(e, hasId))
                return false;
            if (!hasId)
                e.id = text::newUuidString();
            e.useCount = std::max<qint64>(e.useCount, 0);
            list.append(std::move(e));
            // Room for the rest, guessed from the first entry's length: growing a list of
            // thousands of entries step by step costs more than reading them.
            if (list.size() == 1)
                list.reserve(1 + (m_end - m_p) / std::max<qsizetype>(m_p - start, 64) + 16);
            return true;
        });
        if (ok)
            out = std::move(list);
        return ok;
    }
    bool entry(VocabularyEntry &e, bool &hasId)
    {
        quint32 seen = 0;
        qsizetype guess = 0;
        return members([&](QByteArrayView name) {
            const EntryKey key = entryKey(name, guess);
            if (key != EntryKey::other) {
                const quint32 bit = 1u << unsigned(key);
                if (seen & bit)
                    return false;
                seen |= bit;
            }
            switch (key) {
            case EntryKey::id:
                hasId = at('"');
                return text(e.id);
            case EntryKey::originalWord:
                return text(e.originalWord);
            case EntryKey::replacementWord:
                return text(e.replacementWord);
            case EntryKey::source:
                return text(e.source);
            case EntryKey::appName:
                return text(e.appName);
            case EntryKey::createdAt:
                return text(e.createdAt);
            case EntryKey::updatedAt:
                return text(e.updatedAt);
            case EntryKey::occurrences:
                return integer(e.occurrences);
            case EntryKey::useCount:
                return integer(e.useCount);
            case EntryKey::evidenceIds:
                return strings(e.evidenceIds);
            case EntryKey::casingEvidenceIds:
                return strings(e.casingEvidenceIds);
            case EntryKey::state:
                return text(e.state);
            case EntryKey::positiveEvidence:
                return real(e.positiveEvidence);
            case EntryKey::negativeEvidence:
                return real(e.negativeEvidence);
            case EntryKey::lastSeenAt:
                return text(e.lastSeenAt);
            case EntryKey::lastUsedAt:
                return text(e.lastUsedAt);
            case EntryKey::scope:
                return text(e.scope);
            case EntryKey::appEvidence:
                return integers(e.appEvidence);
            case EntryKey::contextTerms:
                return strings(e.contextTerms);
            case EntryKey::other:
                return skip(1);
            }
            return false;
        });
    }
};

} // namespace

std::optional<VocabularyDocument> decodeVocabularyDocument(const QByteArray &bytes)
{
    if (auto document = DirectReader(bytes).document())
        return document;
    return decodeVocabularyDocumentThroughTree(bytes);
}

std::optional<VocabularyDocument> decodeVocabularyDocumentThroughTree(const QByteArray &bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return decodeVocabularyDocument(QJsonValue(*object));
}

} // namespace quillmere
