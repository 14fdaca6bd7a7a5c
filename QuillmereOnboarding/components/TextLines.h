#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <utility>

namespace quillmere {

// One line of a wrapped text: where it starts in the text, how many UTF-16 units it
// holds, and how wide it is set.
struct WrappedLine {
    qsizetype start = 0;
    qsizetype length = 0;
    qreal naturalWidth = 0;
};

// `text` in `font` (with `formats`) wrapped at `width`: at word boundaries, or anywhere in
// a word too long for the width. At most `maximumLines` lines; 0 lays out all of them.
QList<WrappedLine> wrapLines(const QString &text, const QFont &font, qreal width, int maximumLines = 0,
                             const QList<QTextLayout::FormatRange> &formats = {});

// `text` on one line of `width`, cut with an ellipsis where it is wider: the one way the
// labels end a text that does not fit.
QString elidedLine(const QString &text, const QFont &font, qreal width);

// Counts the changes of the available fonts (an application font added or removed), so
// that measurements kept across pages are not used with other fonts.
quint64 fontsGeneration();

// Text measurements kept for the whole process: pages are built afresh on every visit
// and lay out the same texts in the same fonts. Emptied when the fonts change or when it
// reaches its limit.
template<typename Key, typename Value>
class TextMemo
{
public:
    explicit TextMemo(qsizetype limit)
        : m_limit(limit)
    {
    }

    const Value *find(const Key &key)
    {
        sync();
        const auto found = m_known.constFind(key);
        return found == m_known.constEnd() ? nullptr : &*found;
    }

    const Value &insert(Key key, Value value)
    {
        sync();
        if (m_known.size() >= m_limit)
            m_known.clear();
        return *m_known.insert(std::move(key), std::move(value));
    }

private:
    void sync()
    {
        const quint64 generation = fontsGeneration();
        if (generation != m_generation) {
            m_known.clear();
            m_generation = generation;
        }
    }

    QHash<Key, Value> m_known;
    qsizetype m_limit;
    quint64 m_generation = 0;
};

} // namespace quillmere
