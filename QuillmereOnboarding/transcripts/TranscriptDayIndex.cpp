#include "transcripts/TranscriptDayIndex.h"

#include <algorithm>
#include <cmath>

namespace quillmere {
namespace {

constexpr qsizetype kEstimateScanLimit = 4096;

// The key of the n-th entry with an id: the id itself for the first, so that duplicate
// ids in a file still get rows of their own.
QString itemKey(const QString &id, int occurrence)
{
    return occurrence == 0 ? id : id + QChar(0x1F) + QString::number(occurrence);
}

void measureText(const TranscriptHistoryEntry &entry, TranscriptDayIndex::Item &item)
{
    // Only what a guess needs until the row is made and measures itself: the text the row
    // would show, untrimmed, and only its beginning.
    const QString *text = &entry.recognized_text;
    for (const QString *candidate : {&entry.formatting_output_text, &entry.inserted_text}) {
        if (!candidate->isEmpty()) {
            text = candidate;
            break;
        }
    }
    const qsizetype scanned = std::min<qsizetype>(text->size(), kEstimateScanLimit);
    // Line feeds looked for with Qt's vectorised search (this runs for every entry).
    int pieces = 1;
    const QStringView head = QStringView(*text).first(scanned);
    for (qsizetype at = head.indexOf(u'\n'); at >= 0 && pieces <= 3; at = head.indexOf(u'\n', at + 1))
        ++pieces;
    item.scanned = int(scanned);
    item.pieces = quint8(pieces);
    item.tooLong = text->size() > TranscriptDayIndex::kExpandCharacterLimit;
}

} // namespace

TranscriptDayIndex::TranscriptDayIndex(QList<TranscriptDaySection> sections)
    : m_sections(std::move(sections))
{
    qsizetype count = 0;
    for (const TranscriptDaySection &section : std::as_const(m_sections))
        count += section.size();
    m_items.reserve(count);
    m_itemIndex.reserve(count);
    for (int s = 0; s < m_sections.size(); ++s) {
        const TranscriptDaySection &section = m_sections[s];
        for (int i = 0; i < section.size(); ++i) {
            const TranscriptHistoryEntry &entry = section.entry(i);
            // The id and text read below, a few entries on (a day's entries are mostly
            // next to each other in the file).
            if (const qsizetype ahead = section.entryIndexes[i] + kEntryPrefetchDistance;
                ahead < section.history.size()) {
                const TranscriptHistoryEntry &later = std::as_const(section.history)[ahead];
                prefetchForRead(later.id.constData());
                prefetchForRead(later.inserted_text.constData());
                prefetchForRead(later.formatting_output_text.constData());
            }
            QStringView key = entry.id;
            const int index = int(m_items.size());
            // One lookup for the usual, unique id.
            const qsizetype before = m_itemIndex.size();
            int &slot = m_itemIndex[key];
            if (m_itemIndex.size() > before) {
                slot = index;
            } else {
                QString made = entry.id;
                for (int occurrence = 1; m_itemIndex.contains(made); ++occurrence)
                    made = itemKey(entry.id, occurrence);
                m_madeKeys.append(made); // its characters stay where they are
                key = m_madeKeys.constLast();
                m_itemIndex.insert(key, index);
            }
            Item &item = m_items.emplace_back();
            item.key = key;
            item.section = s;
            item.indexInSection = i;
            measureText(entry, item);
        }
    }
}

int TranscriptDayIndex::estimatedHeight(const Item &item, int width, const EstimateMetrics &metrics)
{
    const qreal textWidth = std::max(1, width - metrics.textInset);
    const qreal wrapped = std::ceil(qreal(item.scanned) * metrics.averageCharWidth / textWidth);
    const bool expandable = item.pieces > 3 || item.tooLong;
    const int lines = std::clamp(std::max(int(item.pieces), int(wrapped)), 1, 3);
    qreal height = metrics.rowChrome + lines * metrics.lineHeight + (lines - 1) * 1.1;
    if (expandable)
        height += 5 + metrics.expandHeight;
    return int(std::ceil(height));
}

const QList<int> &TranscriptDayIndex::estimates(int width, const EstimateMetrics &metrics) const
{
    if (!(metrics == m_estimatedWith)) {
        m_estimatesByWidth.clear();
        m_estimatedWith = metrics;
    }
    if (const auto kept = m_estimatesByWidth.constFind(width); kept != m_estimatesByWidth.cend())
        return *kept;
    if (m_estimatesByWidth.size() >= 4)
        m_estimatesByWidth.clear();
    QList<int> estimates(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        estimates[i] = estimatedHeight(m_items[i], width, metrics);
    return *m_estimatesByWidth.insert(width, std::move(estimates));
}

} // namespace quillmere
