#include "vocabulary/VocabularyListLayout.h"

#include "runtime_files/ShownText.h"
#include "vocabulary/VocabularyPageRules.h"

#include <QFontMetrics>

namespace quillmere {

VocabularyListLayout::VocabularyListLayout(QList<VocabularyEntry> entries)
    : m_entries(std::move(entries))
{
    m_details.reserve(m_entries.size());
    // Cut as every shown text is: a heard-as text of megabytes is laid out no further
    // than two lines can show.
    for (const VocabularyEntry &entry : std::as_const(m_entries))
        m_details.append(text::cappedForDisplay(vocabularyDetailLine(entry), text::kShownLabelMaxLength));
    m_detailAdvances.fill(-1, m_details.size());
}

void VocabularyListLayout::keepMetrics(const RowMetrics &metrics) const
{
    if (metrics == m_metrics)
        return;
    if (metrics.caption != m_metrics.caption || metrics.dpi != m_metrics.dpi) {
        m_detailAdvances.fill(-1, m_details.size());
        m_advanceByText.clear();
    }
    m_offsetsByWidth.clear();
    m_metrics = metrics;
}

int VocabularyListLayout::detailLineCount(qsizetype row, int available, const RowMetrics &metrics) const
{
    keepMetrics(metrics);
    // Short texts surely fit; the others are measured once for every width.
    if (qsizetype(metrics.captionMaxWidth) * m_details[row].size() <= available)
        return 1;
    int &advance = m_detailAdvances[row];
    if (advance < 0) {
        // Many rows share a detail line ("Recognition hint"): each text is measured once.
        const QString &text = detail(row);
        auto known = m_advanceByText.constFind(text);
        if (known == m_advanceByText.constEnd())
            known = m_advanceByText.insert(text, QFontMetrics(metrics.caption).horizontalAdvance(text));
        advance = *known;
    }
    return advance <= available ? 1 : 2;
}

const QList<int> &VocabularyListLayout::offsets(int available, const RowMetrics &metrics) const
{
    keepMetrics(metrics);
    auto it = m_offsetsByWidth.constFind(available);
    if (it != m_offsetsByWidth.constEnd())
        return *it;
    // Layouts probe a few widths; keep the latest handful.
    if (m_offsetsByWidth.size() >= 4)
        m_offsetsByWidth.clear();
    QList<int> offsets(m_entries.size() + 1);
    int y = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        offsets[i] = y;
        y += detailLineCount(i, available, metrics) == 1 ? metrics.oneLine : metrics.twoLines;
    }
    offsets[m_entries.size()] = y;
    return *m_offsetsByWidth.insert(available, offsets);
}

} // namespace quillmere
