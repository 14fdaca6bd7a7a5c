#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <utility>

class QPaintDevice;
class QPainter;

namespace quillmere {

// One line of a wrapped text: where it starts in the text, how many UTF-16 units it
// holds, and how wide it is set.
struct WrappedLine {
    qsizetype start = 0;
    qsizetype length = 0;
    qreal naturalWidth = 0;
};

// `text` in `font` (with `formats`) wrapped at `width` for `device`: at word boundaries,
// or anywhere in a word too long for the width. At most `maximumLines` lines; 0 lays out
// all of them.
QList<WrappedLine> wrapLines(const QString &text, const QFont &font, const QPaintDevice &device, qreal width,
                             int maximumLines = 0, const QList<QTextLayout::FormatRange> &formats = {});

// `text` on one line in `font` (with `formats`) for `device`, laid out once for every
// label that draws it: what drawText would lay out again on every paint.
const QTextLayout &laidOutLine(const QString &text, const QFont &font, const QPaintDevice &device,
                               Qt::LayoutDirection direction, const QList<QTextLayout::FormatRange> &formats = {});

// Draws `text` as drawText(rect, horizontal | AlignVCenter | TextSingleLine) does, with
// the same placement and clip, from the kept layout.
void drawSingleLine(QPainter &painter, const QRectF &rect, Qt::Alignment horizontal, const QString &text);

// `text` on one line of `width`, cut with an ellipsis where it is wider: the one way the
// labels end a text that does not fit.
QString elidedLine(const QString &text, const QFont &font, qreal width);

// Counts the changes of the available fonts (an application font added or removed), so
// that measurements kept across pages are not used with other fonts.
quint64 fontsGeneration();

// Every attribute of `font` that a text's measure follows from: its description
// (QFont::toString()) and what that leaves out (kerning, hinting, the fallback families).
QString textMemoFont(const QFont &font);

// Everything a measure or layout of a text follows from: the text, its font and runs,
// the device's logical DPI (the fonts' size in pixels) and pixel ratio, and the measure's
// own settings. A setting a kind of result does not depend on stays at its default.
struct TextMemoKey {
    TextMemoKey(QString text, const QFont &font, const QPaintDevice &device);

    QString text;
    QString font;
    QList<QTextLayout::FormatRange> formats;
    int dpi = 0;
    qreal devicePixelRatio = 1;
    qreal width = 0;
    int lines = 0;
    qreal scale = 1;
    int flags = 0;
    QList<int> settings; // any further settings, in the measure's own order

    bool operator==(const TextMemoKey &) const = default;
};

size_t qHash(const TextMemoKey &key, size_t seed = 0);

// Text measures and layouts kept for the whole process: pages are built afresh on every
// visit and lay out the same texts in the same fonts. One memo per kind of result, all
// keyed alike; emptied when the fonts change or when it reaches its limit.
template<typename Value>
class TextMemo
{
public:
    explicit TextMemo(qsizetype limit)
        : m_limit(limit)
    {
    }

    const Value *find(const TextMemoKey &key)
    {
        sync();
        const auto found = m_known.constFind(key);
        return found == m_known.constEnd() ? nullptr : &*found;
    }

    const Value &insert(TextMemoKey key, Value value)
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

    QHash<TextMemoKey, Value> m_known;
    qsizetype m_limit;
    quint64 m_generation = 0;
};

} // namespace quillmere
