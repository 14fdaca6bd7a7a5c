#include "transcripts/TranscriptDaySection.h"

#include <QHash>
#include <QLocale>
#include <QMutex>

#include <ctime>
#include <functional>
#include <map>

namespace quillmere {
namespace {

QDate distantPastDay()
{
    return QDate(1, 1, 1);
}

// The local calendar day of an instant (milliseconds since 1970 UTC). localtime_r reads
// the zone once per process state, where QDateTime::toLocalTime looks the zone file up
// again for every call, which dominated a page of 10,000 entries.
QDate localDay(qint64 msecsSinceEpoch)
{
    const time_t seconds = time_t(msecsSinceEpoch / 1000); // truncated, as QDateTime does
    struct tm local {
    };
    if (localtime_r(&seconds, &local) == nullptr)
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC).toLocalTime().date();
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

struct Formatters {
    QLocale locale;
    QString numericDateFormat;
};

const Formatters &formatters()
{
    static const Formatters shared = [] {
        Formatters made;
        // Qt's short date has a two-digit year, which would give 1901 and 2001 one id.
        made.numericDateFormat = made.locale.dateFormat(QLocale::ShortFormat);
        if (!made.numericDateFormat.contains(QLatin1String("yyyy")))
            made.numericDateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        return made;
    }();
    return shared;
}

struct DayTexts {
    QString id;
    QString title;
};

// The same few hundred days come back at every reload; their texts are kept (the locale
// is fixed on first use, so they never go stale). Grouping runs on the history's worker
// and, in tests, on the GUI thread too.
DayTexts dayTexts(QDate day)
{
    static QMutex mutex;
    static QHash<QDate, DayTexts> cache;
    const QMutexLocker locker(&mutex);
    if (cache.size() > 20000)
        cache.clear();
    auto it = cache.find(day);
    if (it == cache.end())
        it = cache.insert(day, {daySectionID(day), dayTitleText(day)});
    return *it;
}

} // namespace

QString transcriptTimeText(const QDateTime &date)
{
    return formatters().locale.toString(date.toLocalTime(), QStringLiteral("h:mm AP"));
}

QString dayTitleText(QDate day)
{
    return formatters().locale.toString(day, QLocale::LongFormat);
}

QString daySectionID(QDate day)
{
    return formatters().locale.toString(day, formatters().numericDateFormat);
}

TranscriptHistory TranscriptDaySection::entries() const
{
    TranscriptHistory copied;
    copied.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        copied.append(entry(i));
    return copied;
}

QList<TranscriptDaySection> daySections(const TranscriptHistory &entries, const QDateTime &now)
{
    tzset(); // a zone changed since the last call counts
    // First each entry's day and each day's size, then the sections filled in file order:
    // no list grows entry by entry, and no entry is copied.
    QList<QDate> dayOfEntry;
    dayOfEntry.reserve(entries.size());
    using DayMap = std::map<QDate, qsizetype, std::greater<QDate>>;
    DayMap sectionOfDay; // newest first; a count, then an index
    // Entries of one day mostly come together: the last day found is tried first.
    DayMap::iterator last = sectionOfDay.end();
    for (qsizetype e = 0; e < entries.size(); ++e) {
        const TranscriptHistoryEntry &entry = entries[e];
        if (e + kEntryPrefetchDistance < entries.size())
            prefetchForRead(entries[e + kEntryPrefetchDistance].created_at.constData());
        const std::optional<qint64> created = entryCreatedMSecsSinceEpoch(entry);
        const QDate day = created ? localDay(*created) : distantPastDay();
        dayOfEntry.append(day);
        if (last == sectionOfDay.end() || last->first != day)
            last = sectionOfDay.try_emplace(day, 0).first;
        ++last->second;
    }
    const QDate today = localDay(now.toMSecsSinceEpoch());
    QList<TranscriptDaySection> sections;
    sections.reserve(qsizetype(sectionOfDay.size()));
    for (auto &[day, countThenIndex] : sectionOfDay) {
        const DayTexts texts = dayTexts(day);
        QString title = day == today               ? QStringLiteral("Today")
                        : day == today.addDays(-1) ? QStringLiteral("Yesterday")
                                                   : texts.title;
        TranscriptDaySection section{texts.id, std::move(title), entries, {}};
        section.entryIndexes.reserve(countThenIndex);
        countThenIndex = sections.size();
        sections.append(std::move(section));
    }
    last = sectionOfDay.end();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (last == sectionOfDay.end() || last->first != dayOfEntry[i])
            last = sectionOfDay.find(dayOfEntry[i]);
        sections[last->second].entryIndexes.append(i);
    }
    return sections;
}

} // namespace quillmere
