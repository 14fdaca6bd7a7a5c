/*
 * Tests how daySections groups transcript history into per-day sections, and how
 * transcriptTimeText formats times, with the process pinned to New York time and an English US
 * locale so titles, ids and times are fixed strings. entriesOf builds entries from created_at=id
 * pairs and describe flattens sections into one string to compare.
 */
#include "TestSupport.h"
#include "transcripts/TranscriptDaySection.h"

#include <QLocale>

#include <ctime>

using namespace quillmere;

namespace {

// "created_at=id" pairs in file order.
TranscriptHistory entriesOf(const QStringList &pairs)
{
    TranscriptHistory entries;
    for (const QString &pair : pairs) {
        TranscriptHistoryEntry entry = TranscriptHistoryEntry::makeDefault();
        entry.created_at = pair.section(u'=', 0, 0);
        entry.id = pair.section(u'=', 1);
        entries.append(entry);
    }
    return entries;
}

// "title: id id | title: id" for the whole list.
QString describe(const QList<TranscriptDaySection> &sections)
{
    QStringList parts;
    for (const TranscriptDaySection &section : sections) {
        QStringList ids;
        for (const TranscriptHistoryEntry &entry : section.entries())
            ids.append(entry.id);
        parts.append(section.title + QStringLiteral(": ") + ids.join(u' '));
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class TestTranscriptDaySections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // TZ is set and tzset() called before any test, so local dates are computed in New York
        // time, which in December is UTC minus five hours.
        qputenv("TZ", "America/New_York");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void sections_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QStringList{} << "";
        // With now at 20:00 UTC, 15:00 in New York on December 14, the 14th is Today and the 13th
        // Yesterday, while the 11th gets a full date title.
        QTest::newRow("today, yesterday, older, newest day first")
            << QStringList{"2026-12-11T15:00:00Z=old", "2026-12-14T15:00:00Z=today", "2026-12-13T15:00:00Z=yesterday"}
            << "Today: today | Yesterday: yesterday | Friday, December 11, 2026: old";
        QTest::newRow("file order within a day")
            << QStringList{"2026-12-14T09:00:00Z=b", "2026-12-14T16:00:00Z=a", "2026-12-14T12:00:00Z=c"}
            << "Today: b a c";
        // 03:30 UTC is still the evening before in New York.
        QTest::newRow("the local day, not the UTC one")
            << QStringList{"2026-12-14T03:30:00Z=lateYesterday", "2026-12-14T15:00:00+02:00=today"}
            << "Today: today | Yesterday: lateYesterday";
        // 1999-01-01T00:00Z is 19:00 on December 31, 1998 in New York; both the text that is not a
        // date and the empty created_at land in the last section, under the 0001 title.
        QTest::newRow("undated last, in file order")
            << QStringList{"not a date=x", "2026-12-14T15:00:00Z=today", "=y", "1999-01-01T00:00:00Z=old"}
            << "Today: today | Thursday, December 31, 1998: old | Monday, January 1, 0001: x y";
    }

    void sections()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC);
        QCOMPARE(describe(daySections(entriesOf(entries), now)), expected);
    }

    void idsTellDaysApartAcrossCenturies()
    {
        // Uses the overload without now; the ids hold the four-digit year in month/day/year form,
        // so the same day a century apart gives two sections.
        const QList<TranscriptDaySection> sections =
            daySections(entriesOf({"2001-06-01T15:00:00Z=a", "1901-06-01T15:00:00Z=b"}));
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].id, QStringLiteral("6/1/2001"));
        QCOMPARE(sections[1].id, QStringLiteral("6/1/1901"));
    }

    void timeText_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("expected");
        // 19:05 UTC is 14:05 in New York, shown as "2:05 PM"; 05:00 UTC is local midnight, shown
        // as "12:00 AM".
        QTest::newRow("afternoon") << "2026-12-14T19:05:00Z"
                                   << "2:05 PM";
        QTest::newRow("midnight") << "2026-12-14T05:00:00Z"
                                  << "12:00 AM";
    }

    void timeText()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, expected);
        TranscriptHistoryEntry entry;
        entry.created_at = createdAt;
        // Dereferenced without a check because both rows hold a valid timestamp.
        QCOMPARE(transcriptTimeText(*entryCreatedDate(entry)), expected);
    }
};

QUILLMERE_TEST_MAIN(TestTranscriptDaySections)
#include "tst_transcriptdaysections.moc"
