#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyDocument.h"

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
