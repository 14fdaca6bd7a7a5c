#include "transcripts/TranscriptDaySection.h"

#include <QLocale>

#include <ctime>
#include <functional>
#include <map>

namespace quillmere {
namespace {

QDate distantPastDay()
{
    return QDate(1, 1, 1);
}

// The local calendar day of an instant. localtime_r reads the zone once per process
// state, where QDateTime::toLocalTime looks the zone file up again for every call,
// which dominated a page of 10,000 entries.
QDate localDay(const QDateTime &instant)
{
    const time_t seconds = time_t(instant.toSecsSinceEpoch());
    struct tm local {
    };
    if (localtime_r(&seconds, &local) == nullptr)
        return instant.toLocalTime().date();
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

QList<TranscriptDaySection> daySections(const TranscriptHistory &entries, const QDateTime &now)
{
    // Newest day first; each day keeps each day's entries in file order.
    std::map<QDate, TranscriptHistory, std::greater<QDate>> byDay;
    tzset(); // a zone changed since the last call counts
    for (const TranscriptHistoryEntry &entry : entries) {
        const std::optional<QDateTime> created = entryCreatedDate(entry);
        byDay[created ? localDay(*created) : distantPastDay()].append(entry);
    }
    const QDate today = localDay(now);
    QList<TranscriptDaySection> sections;
    sections.reserve(byDay.size());
    for (const auto &[day, dayEntries] : byDay) {
        QString title = day == today               ? QStringLiteral("Today")
                        : day == today.addDays(-1) ? QStringLiteral("Yesterday")
                                                   : dayTitleText(day);
        sections.append({daySectionID(day), std::move(title), dayEntries});
    }
    return sections;
}

} // namespace quillmere
