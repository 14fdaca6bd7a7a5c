#pragma once

#include "transcripts/TranscriptHistoryEntry.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

namespace quillmere {

// One day of the transcripts page.
struct TranscriptDaySection {
    // The day in the locale's numeric date form (four-digit year, so no two days share it).
    QString id;
    // "Today", "Yesterday" or the locale's long date.
    QString title;
    // The whole history, shared rather than copied (a reload stays cheap with 10,000
    // entries), and where this day's entries are in it, in file order.
    TranscriptHistory history;
    QList<qsizetype> entryIndexes;

    qsizetype size() const { return entryIndexes.size(); }
    const TranscriptHistoryEntry &entry(qsizetype i) const { return std::as_const(history)[entryIndexes[i]]; }
    // That day's entries in file order, copied.
    TranscriptHistory entries() const;
};

// Entries by local day, newest day first; undated entries last, under the day of the
// distant past (1 January of year 1). `now` decides "Today" and "Yesterday".
QList<TranscriptDaySection> daySections(const TranscriptHistory &entries,
                                        const QDateTime &now = QDateTime::currentDateTime());

// A pass over 10,000 entries waits mostly on memory: each entry's strings sit apart on
// the heap. Asking for those of an entry a few places ahead lets the waits overlap.
constexpr qsizetype kEntryPrefetchDistance = 6;
inline void prefetchForRead(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

// The page's shared formatters: each takes the default locale and the local time zone
// once, on first use.
// A row's time, "h:mm a" in Qt's form ("h:mm AP").
QString transcriptTimeText(const QDateTime &date);
// The locale's long date, no time: the title of days before yesterday.
QString dayTitleText(QDate day);
// The locale's short date with a four-digit year: a section's id.
QString daySectionID(QDate day);

} // namespace quillmere
