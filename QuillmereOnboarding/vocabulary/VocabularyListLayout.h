#pragma once

#include "vocabulary/VocabularyDocument.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QStringList>

namespace quillmere {

// What the vocabulary page's list reads from one published list, made once per list:
// each row's detail line, cut for display, each detail's measured width and the rows'
// heights at the widths asked for. The vocabulary's manager keeps it until it publishes
// another list, so a page that comes back measures nothing again. GUI thread only.
class VocabularyListLayout
{
public:
    // The measures the rows' heights follow from, given by the list.
    struct RowMetrics {
        QFont caption;
        int dpi = 0; // the caption's
        int captionMaxWidth = 0;
        int oneLine = 0;
        int twoLines = 0;
        bool operator==(const RowMetrics &) const = default;
    };

    explicit VocabularyListLayout(QList<VocabularyEntry> entries = {});
    VocabularyListLayout(const VocabularyListLayout &) = delete;
    VocabularyListLayout &operator=(const VocabularyListLayout &) = delete;

    const QList<VocabularyEntry> &entries() const { return m_entries; }
    const QString &detail(qsizetype row) const { return std::as_const(m_details)[row]; }
    // 1 or 2: the lines a row's detail takes in `available` pixels.
    int detailLineCount(qsizetype row, int available, const RowMetrics &metrics) const;
    // The top of each row, then the total height, with `available` pixels for the
    // details; the last few kept.
    const QList<int> &offsets(int available, const RowMetrics &metrics) const;

private:
    void keepMetrics(const RowMetrics &metrics) const;

    QList<VocabularyEntry> m_entries;
    QStringList m_details;
    mutable RowMetrics m_metrics;
    mutable QHash<int, QList<int>> m_offsetsByWidth;
    // Each detail line's natural width, measured when first needed (-1 until then): the
    // line count at any width follows from it.
    mutable QList<int> m_detailAdvances;
    mutable QHash<QString, int> m_advanceByText;
};

} // namespace quillmere
