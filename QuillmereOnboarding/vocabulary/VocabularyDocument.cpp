#include "vocabulary/VocabularyDocument.h"

#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"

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
namespace {

} // namespace

VocabularyEntry defaultVocabularyEntry()
{
    return defaultVocabularyEntry(text::newUuidString());
}

VocabularyEntry defaultVocabularyEntry(QString id)
{
    static const QString manual = QStringLiteral("manual");
    static const QString global = QStringLiteral("global");
    VocabularyEntry entry;
    entry.id = std::move(id);
    entry.source = manual;
    entry.scope = global;
    return entry;
}

const VocabularyDocument &defaultVocabularyDocument()
{
    static const VocabularyDocument document = [] {
        VocabularyDocument d;
        d.schemaVersion = kCurrentVocabularySchemaVersion;
        return d;
    }();
    return document;
}

namespace {

enum class EntryKey {
    id,
    originalWord,
    replacementWord,
    source,
    appName,
    createdAt,
    updatedAt,
    occurrences,
    useCount,
    evidenceIds,
    casingEvidenceIds,
    state,
    positiveEvidence,
    negativeEvidence,
    lastSeenAt,
    lastUsedAt,
    scope,
    appEvidence,
    contextTerms,
    other
};

EntryKey entryKey(const QString &key)
{
    static const QHash<QString, EntryKey> keys{
        {QStringLiteral("id"), EntryKey::id},
        {QStringLiteral("original_word"), EntryKey::originalWord},
        {QStringLiteral("replacement_word"), EntryKey::replacementWord},
        {QStringLiteral("source"), EntryKey::source},
        {QStringLiteral("app_name"), EntryKey::appName},
        {QStringLiteral("created_at"), EntryKey::createdAt},
        {QStringLiteral("updated_at"), EntryKey::updatedAt},
        {QStringLiteral("occurrences"), EntryKey::occurrences},
        {QStringLiteral("use_count"), EntryKey::useCount},
        {QStringLiteral("evidence_ids"), EntryKey::evidenceIds},
        {QStringLiteral("casing_evidence_ids"), EntryKey::casingEvidenceIds},
        {QStringLiteral("state"), EntryKey::state},
        {QStringLiteral("positive_evidence"), EntryKey::positiveEvidence},
        {QStringLiteral("negative_evidence"), EntryKey::negativeEvidence},
        {QStringLiteral("last_seen_at"), EntryKey::lastSeenAt},
        {QStringLiteral("last_used_at"), EntryKey::lastUsedAt},
        {QStringLiteral("scope"), EntryKey::scope},
        {QStringLiteral("app_evidence"), EntryKey::appEvidence},
        {QStringLiteral("context_terms"), EntryKey::contextTerms},
    };
    return keys.value(key, EntryKey::other);
}

// The keys in the order the writer puts them, so that the next key of a file written
// here is found at the first try after the previous one.
constexpr std::pair<const char *, EntryKey> kWrittenKeys[] = {
    {"app_evidence", EntryKey::appEvidence},
    {"app_name", EntryKey::appName},
    {"casing_evidence_ids", EntryKey::casingEvidenceIds},
    {"context_terms", EntryKey::contextTerms},
    {"created_at", EntryKey::createdAt},
    {"evidence_ids", EntryKey::evidenceIds},
    {"id", EntryKey::id},
    {"last_seen_at", EntryKey::lastSeenAt},
    {"last_used_at", EntryKey::lastUsedAt},
    {"negative_evidence", EntryKey::negativeEvidence},
    {"occurrences", EntryKey::occurrences},
    {"original_word", EntryKey::originalWord},
    {"positive_evidence", EntryKey::positiveEvidence},
    {"replacement_word", EntryKey::replacementWord},
    {"scope", EntryKey::scope},
    {"source", EntryKey::source},
    {"state", EntryKey::state},
    {"updated_at", EntryKey::updatedAt},
    {"use_count", EntryKey::useCount},
};

// `guess` is where to look first; it moves on past the key found.
EntryKey entryKey(QByteArrayView name, qsizetype &guess)
{
    constexpr qsizetype count = std::size(kWrittenKeys);
    for (qsizetype tried = 0; tried < count; ++tried) {
        const qsizetype i = (guess + tried) % count;
        if (name == kWrittenKeys[i].first) {
            guess = i + 1;
            return kWrittenKeys[i].second;
        }
    }
    return EntryKey::other;
}

template<typename T, typename Read>
void readValue(const QJsonValue &value, T &field, Read read)
{
    if (auto typed = read(value))
        field = std::move(*typed);
}

} // namespace

std::optional<VocabularyEntry> decodeVocabularyEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // The default entry, its id made only when the element has none it can use.
    VocabularyEntry e = defaultVocabularyEntry(QString());
    bool hasId = false;
    // One pass over the members: a lookup per key costs more than the parse.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QJsonValue v = it.value();
        switch (entryKey(it.key())) {
        case EntryKey::id:
            if (v.isString()) {
                e.id = v.toString();
                hasId = true;
            }
            break;
        case EntryKey::originalWord:
            readValue(v, e.originalWord, json::toString);
            break;
        case EntryKey::replacementWord:
            readValue(v, e.replacementWord, json::toString);
            break;
        case EntryKey::source:
            readValue(v, e.source, json::toString);
            break;
        case EntryKey::appName:
            readValue(v, e.appName, json::toString);
            break;
        case EntryKey::createdAt:
            readValue(v, e.createdAt, json::toString);
            break;
        case EntryKey::updatedAt:
            readValue(v, e.updatedAt, json::toString);
            break;
        case EntryKey::occurrences:
            readValue(v, e.occurrences, json::toInteger);
            break;
        case EntryKey::useCount:
            readValue(v, e.useCount, json::toInteger);
            break;
        case EntryKey::evidenceIds:
            readValue(v, e.evidenceIds, json::toStringList);
            break;
        case EntryKey::casingEvidenceIds:
            readValue(v, e.casingEvidenceIds, json::toStringList);
            break;
        case EntryKey::state:
            readValue(v, e.state, json::toString);
            break;
        case EntryKey::positiveEvidence:
            readValue(v, e.positiveEvidence, json::toDouble);
            break;
        case EntryKey::negativeEvidence:
            readValue(v, e.negativeEvidence, json::toDouble);
            break;
        case EntryKey::lastSeenAt:
            readValue(v, e.lastSeenAt, json::toString);
            break;
        case EntryKey::lastUsedAt:
            readValue(v, e.lastUsedAt, json::toString);
            break;
        case EntryKey::scope:
            readValue(v, e.scope, json::toString);
            break;
        case EntryKey::appEvidence:
            readValue(v, e.appEvidence, json::toIntegerMap);
            break;
        case EntryKey::contextTerms:
            readValue(v, e.contextTerms, json::toStringList);
            break;
        case EntryKey::other:
            break;
        }
    }
    if (!hasId)
        e.id = text::newUuidString();
    e.useCount = std::max<qint64>(e.useCount, 0);
    return e;
}

LossyVocabularyEntry decodeLossyVocabularyEntry(const QJsonValue &value)
{
    return {decodeVocabularyEntry(value)};
}

std::optional<VocabularyDocument> decodeVocabularyDocument(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    VocabularyDocument d;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == QLatin1String("entries")) {
            if (!v.isArray())
                continue;
            const QJsonArray array = v.toArray();
            d.entries.reserve(array.size());
            for (const QJsonValue element : array) {
                LossyVocabularyEntry lossy = decodeLossyVocabularyEntry(element);
                if (lossy.value)
                    d.entries.append(std::move(*lossy.value));
            }
        } else if (key == QLatin1String("schema_version")) {
            readValue(v, d.schemaVersion, json::toInteger);
        } else if (key == QLatin1String("automatic_learning_enabled")) {
            readValue(v, d.automaticLearningEnabled, json::toBool);
        } else if (key == QLatin1String("dismissed_corrections")) {
            readValue(v, d.dismissedCorrections, json::toStringList);
        } else if (key == QLatin1String("diagnostics")) {
            readValue(v, d.diagnostics, json::toIntegerMap);
        }
    }
    return d;
}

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
        // With escapes: unescaped into UTF-8 first.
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
            if (++m_p == m_end)
                return false;
            switch (*m_p++) {
            case '"':
                raw.append('"');
                break;
            case '\\':
                raw.append('\\');
                break;
            case '/':
                raw.append('/');
                break;
            case 'b':
                raw.append('\b');
                break;
            case 'f':
                raw.append('\f');
                break;
            case 'n':
                raw.append('\n');
                break;
            case 'r':
                raw.append('\r');
                break;
            case 't':
                raw.append('\t');
                break;
            case 'u': {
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
                break;
            }
            default:
                return false;
            }
        }
        if (m_p == m_end)
            return false;
        ++m_p;
        return utf8(raw, ascii, out);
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

namespace {

// A pretty-printing JSON writer for the vocabulary's fixed shape; keys are written in
// sorted order. Much faster than building QJsonObjects for ten thousand entries.
class Writer
{
public:
    QByteArray bytes;

    void string(const QString &value)
    {
        // ASCII, by far the usual text here, is written straight from its UTF-16 units.
        const QStringView units(value);
        if (QtPrivate::isAscii(units)) {
            escaped(units.utf16(), units.size());
        } else {
            const QByteArray utf8 = value.toUtf8();
            escaped(reinterpret_cast<const uchar *>(utf8.constData()), utf8.size());
        }
    }
    void number(qint64 value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        bytes.append(digits, end - digits);
    }
    void number(double value)
    {
        // Plain zero, the usual evidence, as the shortest form writes it.
        if (value == 0 && !std::signbit(value))
            bytes.append('0');
        else
            bytes.append(std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest)
                                              : QByteArrayLiteral("0"));
    }
    void boolean(bool value) { bytes.append(value ? "true" : "false"); }

    // Members of an object: call key() before each value, then close().
    void open(char bracket)
    {
        bytes.append(bracket);
        m_first.append(true);
    }
    void close(char bracket)
    {
        const bool empty = m_first.takeLast();
        if (!empty)
            newline();
        bytes.append(bracket);
    }
    // Keys are ASCII names that need no escape, written in one piece with their quotes.
    template<qsizetype N>
    void key(const char (&name)[N])
    {
        element();
        const qsizetype at = bytes.size();
        bytes.resize(at + (N - 1) + 4);
        char *out = bytes.data() + at;
        *out++ = '"';
        std::memcpy(out, name, N - 1);
        out += N - 1;
        std::memcpy(out, "\": ", 3);
    }
    void element()
    {
        if (!m_first.last())
            bytes.append(',');
        m_first.last() = false;
        newline();
    }
    void strings(const QStringList &list)
    {
        open('[');
        for (const QString &item : list) {
            element();
            string(item);
        }
        close(']');
    }
    void integers(const QMap<QString, qint64> &map)
    {
        open('{');
        // QMap orders by UTF-16 units; JSON readers do not depend on key order.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            element();
            string(it.key());
            bytes.append(": ");
            number(it.value());
        }
        close('}');
    }

private:
    // The text in quotes, escaped; `units` are UTF-16 units below 0x80 or UTF-8 bytes.
    template<typename Unit>
    void escaped(const Unit *units, qsizetype size)
    {
        const qsizetype at = bytes.size();
        // Room for the worst case, every unit escaped as \u00XX, and the quotes.
        bytes.resize(at + 6 * size + 2);
        char *out = bytes.data() + at;
        *out++ = '"';
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned c = units[i];
            if (c >= 0x20 && c != '"' && c != '\\') {
                *out++ = char(c);
                continue;
            }
            *out++ = '\\';
            switch (c) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default: {
                static const char hex[] = "0123456789abcdef";
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hex[c >> 4];
                *out++ = hex[c & 0xF];
            }
            }
        }
        *out++ = '"';
        bytes.truncate(out - bytes.constData());
    }

    void newline()
    {
        const qsizetype at = bytes.size();
        const qsizetype indent = 4 * m_first.size();
        bytes.resize(at + 1 + indent);
        char *out = bytes.data() + at;
        *out = '\n';
        std::memset(out + 1, ' ', size_t(indent));
    }
    QList<bool> m_first;
};

void writeEntry(Writer &w, const VocabularyEntry &e)
{
    w.open('{');
    w.key("app_evidence"), w.integers(e.appEvidence);
    w.key("app_name"), w.string(e.appName);
    w.key("casing_evidence_ids"), w.strings(e.casingEvidenceIds);
    w.key("context_terms"), w.strings(e.contextTerms);
    w.key("created_at"), w.string(e.createdAt);
    w.key("evidence_ids"), w.strings(e.evidenceIds);
    w.key("id"), w.string(e.id);
    w.key("last_seen_at"), w.string(e.lastSeenAt);
    w.key("last_used_at"), w.string(e.lastUsedAt);
    w.key("negative_evidence"), w.number(e.negativeEvidence);
    w.key("occurrences"), w.number(e.occurrences);
    w.key("original_word"), w.string(e.originalWord);
    w.key("positive_evidence"), w.number(e.positiveEvidence);
    w.key("replacement_word"), w.string(e.replacementWord);
    w.key("scope"), w.string(e.scope);
    w.key("source"), w.string(e.source);
    w.key("state"), w.string(e.state);
    w.key("updated_at"), w.string(e.updatedAt);
    w.key("use_count"), w.number(e.useCount);
    w.close('}');
}

} // namespace

QByteArray serializeVocabularyDocument(const VocabularyDocument &d)
{
    Writer w;
    w.bytes.reserve(512 + d.entries.size() * 800);
    w.open('{');
    w.key("automatic_learning_enabled"), w.boolean(d.automaticLearningEnabled);
    w.key("diagnostics"), w.integers(d.diagnostics);
    w.key("dismissed_corrections"), w.strings(d.dismissedCorrections);
    w.key("entries");
    w.open('[');
    for (const VocabularyEntry &entry : d.entries) {
        w.element();
        writeEntry(w, entry);
    }
    w.close(']');
    w.key("schema_version"), w.number(d.schemaVersion);
    w.close('}');
    w.bytes.append('\n');
    return w.bytes;
}

} // namespace quillmere
