#pragma once

#include "transcripts/TranscriptDaySection.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace quillmere {

// What the transcripts page's list reads from one history, made once per history: the
// days, one item per entry with a key of its own, and what a row's height estimate
// reads from the entry's text. The history's manager makes it beside the days on its
// worker and keeps it, so a page that comes back takes it as it is. Estimates at a width
// are kept too, on the GUI thread.
class TranscriptDayIndex
{
public:
    // A row longer than this many characters offers to show all of it.
    static constexpr qsizetype kExpandCharacterLimit = 220;

    struct Item {
        // A view into the sections' entries (or madeKeys): no string is copied.
        QStringView key;
        int section = 0;
        int indexInSection = 0;
        // What the estimate reads from the text, whatever the width: the units scanned,
        // the pieces at line feeds (up to 4), and whether it is too long to show whole.
        int scanned = 0;
        quint8 pieces = 1;
        bool tooLong = false;
    };

    // The text measures an estimate follows from.
    struct EstimateMetrics {
        int rowChrome = 0;
        int textInset = 0;
        qreal lineHeight = 0;
        qreal averageCharWidth = 0;
        qreal expandHeight = 0;
        bool operator==(const EstimateMetrics &) const = default;
    };

    explicit TranscriptDayIndex(QList<TranscriptDaySection> sections = {});
    TranscriptDayIndex(const TranscriptDayIndex &) = delete;
    TranscriptDayIndex &operator=(const TranscriptDayIndex &) = delete;

    const QList<TranscriptDaySection> &sections() const { return m_sections; }
    const QList<Item> &items() const { return m_items; }
    // The item of a key, or -1.
    int indexOf(QStringView key) const { return m_itemIndex.value(key, -1); }
    const TranscriptHistoryEntry &entry(const Item &item) const
    {
        return m_sections[item.section].entry(item.indexInSection);
    }

    // Every item's estimated height at a width; the last few widths asked for are kept
    // (a page that comes back is laid out at its first width, then at the window's).
    const QList<int> &estimates(int width, const EstimateMetrics &metrics) const;
    static int estimatedHeight(const Item &item, int width, const EstimateMetrics &metrics);

private:
    QList<TranscriptDaySection> m_sections;
    QList<Item> m_items;
    QHash<QStringView, int> m_itemIndex;
    // Keys made for a repeated id.
    QStringList m_madeKeys;
    mutable QHash<int, QList<int>> m_estimatesByWidth;
    mutable EstimateMetrics m_estimatedWith;
};

} // namespace quillmere
