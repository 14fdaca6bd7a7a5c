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

// A JSON writer for the vocabulary's fixed shape, pretty-printed or compact; keys are
// written in sorted order. Much faster than building QJsonObjects for ten thousand
// entries. Writes through a cursor into one buffer, grown only when a value would not fit.
class Writer
{
public:
    Writer(qsizetype estimate, bool compact)
        : m_compact(compact)
    {
        m_bytes.resize(std::max<qsizetype>(estimate, 64)), rebase(0);
    }

    QByteArray take()
    {
        m_bytes.truncate(used());
        return std::move(m_bytes);
    }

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
        room(24);
        m_out = std::to_chars(m_out, m_end, value).ptr;
    }
    void number(double value)
    {
        // Plain zero, the usual evidence, as the shortest form writes it.
        if ((value == 0 && !std::signbit(value)) || !std::isfinite(value)) {
            raw("0", 1);
            return;
        }
        const QByteArray digits = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        raw(digits.constData(), digits.size());
    }
    void boolean(bool value) { value ? raw("true", 4) : raw("false", 5); }

    // Members of an object: call key() before each value, then close().
    void open(char bracket)
    {
        Q_ASSERT(m_depth < kMaxDepth);
        raw(&bracket, 1);
        m_first[++m_depth] = true;
    }
    void close(char bracket)
    {
        if (!m_first[m_depth--])
            newline();
        raw(&bracket, 1);
    }
    // Keys are ASCII names that need no escape, written in one piece with their quotes.
    template<qsizetype N>
    void key(const char (&name)[N])
    {
        element();
        room((N - 1) + 4);
        *m_out++ = '"';
        std::memcpy(m_out, name, N - 1);
        m_out += N - 1;
        std::memcpy(m_out, "\": ", 3);
        m_out += m_compact ? 2 : 3;
    }
    void element()
    {
        room(2 + kIndentRoom);
        if (!m_first[m_depth])
            *m_out++ = ',';
        m_first[m_depth] = false;
        indentedLine();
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
            raw(": ", m_compact ? 1 : 2);
            number(it.value());
        }
        close('}');
    }
    void raw(const char *text, qsizetype size)
    {
        room(size);
        std::memcpy(m_out, text, size_t(size));
        m_out += size;
    }

private:
    qsizetype used() const { return m_out - m_bytes.constData(); }
    void rebase(qsizetype used)
    {
        m_out = m_bytes.data() + used;
        m_end = m_bytes.data() + m_bytes.size();
    }
    // At least `size` more bytes fit after the cursor.
    void room(qsizetype size)
    {
        if (m_end - m_out >= size)
            return;
        const qsizetype at = used();
        m_bytes.resize(std::max(2 * m_bytes.size(), at + size));
        rebase(at);
    }

    // The text in quotes, escaped; `units` are UTF-16 units below 0x80 or UTF-8 bytes.
    template<typename Unit>
    void escaped(const Unit *units, qsizetype size)
    {
        // Room for the worst case, every unit escaped as \u00XX, and the quotes.
        room(6 * size + 2);
        char *out = m_out;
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
        m_out = out;
    }

    void newline()
    {
        room(1 + kIndentRoom);
        indentedLine();
    }
    // A line break and the indent of the depth; room made for the deepest.
    void indentedLine()
    {
        if (m_compact)
            return;
        static constexpr char spaces[kIndentRoom + 1] = "                ";
        *m_out++ = '\n';
        // A copy of fixed size is a single store; the cursor moves by the indent only.
        std::memcpy(m_out, spaces, kIndentRoom);
        m_out += 4 * m_depth;
    }

    const bool m_compact;
    QByteArray m_bytes;
    char *m_out = nullptr;
    char *m_end = nullptr;
    // The document nests four deep.
    static constexpr qsizetype kMaxDepth = 4;
    static constexpr qsizetype kIndentRoom = 4 * kMaxDepth;
    // Whether the open object or list at each depth has no member yet.
    bool m_first[kMaxDepth + 1] = {true};
    qsizetype m_depth = 0;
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

QByteArray serializeVocabularyDocument(const VocabularyDocument &d, VocabularyLayout layout)
{
    const bool compact = layout == VocabularyLayout::compact;
    Writer w(512 + d.entries.size() * (compact ? 500 : 800), compact);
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
    w.raw("\n", 1);
    return w.take();
}

} // namespace quillmere
