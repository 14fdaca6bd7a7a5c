#pragma once

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <span>

// Reads JSON straight from a file's bytes, for long files whose JSON tree would cost more
// to build than the rest of their decode. Every read gives up (false) wherever it is not
// sure to give exactly what QJsonDocument and the typed reads of JsonValues.h give: an
// escape for a lone surrogate, a raw control character, an escaped key, bytes that are not
// UTF-8, a fraction or an exponent where an integer is read, an integer beyond 64 bits,
// nesting deeper than 64, anything that is not plain JSON. The caller then reads the bytes
// through the tree, which also refuses what is broken. After a failure the reader is spent.
namespace quillmere::json {

class ByteReader
{
public:
    explicit ByteReader(QByteArrayView bytes)
        : m_p(bytes.data())
        , m_end(bytes.data() + bytes.size())
    {
    }

    // White space, then whether the next byte is `c`.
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
    // Nothing but white space is left.
    bool atEnd()
    {
        space();
        return m_p == m_end;
    }
    // For guessing sizes from what has been read.
    const char *position() const { return m_p; }
    qsizetype remaining() const { return m_end - m_p; }

    // An object: `member(key)` reads each member's value, given the key's UTF-8 bytes as
    // written (a key with an escape gives up).
    template<typename Member>
    bool members(Member member);
    // An array: `element()` reads each element.
    template<typename Element>
    bool elements(Element element);

    // Any value, read for its syntax only (an integer beyond 64 bits included, which Qt
    // keeps as a double).
    bool skip();
    // skip(), giving the value's bytes as written.
    bool slice(QByteArrayView &text);
    bool string(QString &out);

    // Typed fields: a value of another type is read for its syntax only and leaves the
    // field as it is; `taken`, when given, is set when the field took the value. A number
    // read as an integer must be an integer literal.
    bool read(QString &field, bool *taken = nullptr);
    // read(), taking one of `shared` itself for a text equal to it (plain ASCII, not empty):
    // a value thousands of entries repeat is then not made once for each.
    bool read(QString &field, std::span<const QString *const> shared, bool *taken = nullptr);
    bool read(qint64 &field, bool *taken = nullptr);
    bool read(double &field, bool *taken = nullptr);
    bool read(bool &field, bool *taken = nullptr);
    bool read(QStringList &field, bool *taken = nullptr);
    bool read(QList<QStringList> &field, bool *taken = nullptr);
    bool read(QMap<QString, qint64> &field, bool *taken = nullptr);

    // A string read before, kept with the bytes it was read from (a view into the bytes
    // being read: it lives as long as they do).
    struct KeptString {
        QByteArrayView written;
        QString text;
    };
    // read(QString&), giving the kept text again when the value is written as it was: a
    // text that comes back record after record is made once and shared. Otherwise the
    // value is read and kept in its place.
    bool read(QString &field, bool *taken, KeptString &kept);

private:
    const char *m_p;
    const char *m_end;
    int m_depth = 0;

    static constexpr int kMaxDepth = 64;

    void space()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool enter() { return ++m_depth <= kMaxDepth; }
    bool leave()
    {
        --m_depth;
        return true;
    }
    bool key(QByteArrayView &name);
    bool literal(QByteArrayView word);
    bool atNumber();
    bool escapedString(const char *start, bool ascii, QString &out);
    bool unescape(QByteArray &raw, bool &ascii);
    bool unicodeEscape(QByteArray &raw, bool &ascii);
    bool hexUnit(const char *from, char32_t &unit) const;
    bool numberText(QByteArrayView &text, bool &integral);
    bool number(double &out);
    bool skipNumber();
    template<typename T>
    bool list(QList<T> &field, bool *taken);
};

template<typename Member>
bool ByteReader::members(Member member)
{
    if (!take('{') || !enter())
        return false;
    if (take('}'))
        return leave();
    for (;;) {
        QByteArrayView name;
        if (!take('"') || !key(name) || !take(':') || !member(name))
            return false;
        if (take('}'))
            return leave();
        if (!take(','))
            return false;
    }
}

template<typename Element>
bool ByteReader::elements(Element element)
{
    if (!take('[') || !enter())
        return false;
    if (take(']'))
        return leave();
    for (;;) {
        if (!element())
            return false;
        if (take(']'))
            return leave();
        if (!take(','))
            return false;
    }
}

} // namespace quillmere::json
