/*
 * Table-driven tests of the rules that read and write the display and zone choices in a
 * QuillmereAppConfig. They cover which connected displays are targeted, how switching one on or
 * off rewrites active_display_ids, and how a display's zone count is read from and written to
 * display_zone_overrides. Each slot builds a config, applies one rule and checks the field it
 * should change. Whole-config equality with the starting copy then checks that nothing else
 * changed. The writers are also checked against encodeAppConfig, so what is stored is what reaches
 * the JSON.
 */
#include "TestSupport.h"
#include "calibration/DisplayZoneRules.h"
#include "runtime_files/QuillmereAppConfig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

using namespace quillmere;

using DisplayList = QList<CalibrationConnectedDisplay>;
using ZoneOverrides = QMap<QString, qint64>;

namespace {

// Unlike the ordering test's helper, the name comes from the ID ("Display 2"), y defaults to 0 and
// the size is fixed at 1920 by 1080.
CalibrationConnectedDisplay display(const char *id, int x, int y = 0, bool primary = false)
{
    return CalibrationConnectedDisplay{
        QString::fromLatin1(id), QStringLiteral("Display %1").arg(QLatin1String(id)), x, y, 1920, 1080, primary};
}

// Displays "1" (primary) and "2" to its right.
const DisplayList kTwo{display("1", 0, 0, true), display("2", 1920)};
// Primary "p", then "l" left of it, "u" above it and "r" right of it, listed out of order.
const DisplayList kFour{display("r", 1920), display("u", 0, 1080), display("p", 0, 0, true), display("l", -1920)};

// Targeted IDs come back as a QSet, which has no defined order, so they are sorted before the
// comparison with the row.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// A default config apart from the stored monitor choice, so every other field serves as a
// baseline.
QuillmereAppConfig configWith(const QStringList &activeDisplayIDs)
{
    QuillmereAppConfig config;
    config.active_display_ids = activeDisplayIDs;
    return config;
}

} // namespace

class TestDisplayZoneRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The rows show that stored entries are trimmed, blank entries and unconnected IDs are
    // dropped, and duplicates merge. When what is left is empty or covers every connected display,
    // all displays are targeted and the ordered list is empty. Otherwise the ordered list holds
    // the chosen displays.
    void targeted_data()
    {
        QTest::addColumn<DisplayList>("displays");
        QTest::addColumn<QStringList>("activeDisplayIDs");
        QTest::addColumn<QStringList>("targeted"); // sorted, as a set
        QTest::addColumn<QStringList>("ordered");

        QTest::newRow("padded id and empty entries")
            << kTwo << QStringList{"  2 ", "", " \n\t"} << QStringList{"2"} << QStringList{"2"};
        QTest::newRow("only an id that is not connected")
            << kTwo << QStringList{"9"} << QStringList{"1", "2"} << QStringList{};
        QTest::newRow("no explicit choice") << kTwo << QStringList{} << QStringList{"1", "2"} << QStringList{};
        QTest::newRow("every display listed")
            << kTwo << QStringList{"2", "1"} << QStringList{"1", "2"} << QStringList{};
        // "7" is dropped but "1" remains, so the choice stays explicit and narrows to display 1.
        QTest::newRow("a disconnected display still listed")
            << kTwo << QStringList{"7", "1"} << QStringList{"1"} << QStringList{"1"};
        QTest::newRow("ids compare exactly") << kTwo << QStringList{"D1"} << QStringList{"1", "2"} << QStringList{};
        // "2" and the trimmed "2 " count as one ID.
        QTest::newRow("repeated id") << kTwo << QStringList{"2", "2 "} << QStringList{"2"} << QStringList{"2"};
        // kFour sorts as p, l, u, r (primary first, then by x), so the chosen r, l and u come back
        // as l, u, r.
        QTest::newRow("display order, not list order")
            << kFour << QStringList{"r", "l", "u"} << QStringList{"l", "r", "u"} << QStringList{"l", "u", "r"};
        QTest::newRow("primary comes first")
            << kFour << QStringList{"r", "p"} << QStringList{"p", "r"} << QStringList{"p", "r"};
        // With nothing connected there is nothing to target, whatever is stored.
        QTest::newRow("no display connected") << DisplayList{} << QStringList{"1"} << QStringList{} << QStringList{};
        QTest::newRow("no display, no choice") << DisplayList{} << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("one display") << DisplayList{display("1", 0, 0, true)} << QStringList{"1"} << QStringList{"1"}
                                     << QStringList{};
    }
    void targeted()
    {
        QFETCH(DisplayList, displays);
        QFETCH(QStringList, activeDisplayIDs);
        QFETCH(QStringList, targeted);
        QFETCH(QStringList, ordered);

        const QuillmereAppConfig config = configWith(activeDisplayIDs);
        QCOMPARE(sorted(targetedDisplayIDs(config, displays)), targeted);
        QCOMPARE(orderedTargetedDisplays(config, displays), ordered);
        QCOMPARE(config.active_display_ids, activeDisplayIDs); // reading changes nothing
    }

    // Steps are "+id" (switch on) or "-id" (switch off), applied in turn.
    void toggle_data()
    {
        QTest::addColumn<DisplayList>("displays");
        QTest::addColumn<QStringList>("activeDisplayIDs");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("stored");

        QTest::newRow("switching one of two implicit displays off")
            << kTwo << QStringList{} << QStringList{"-1"} << QStringList{"2"};
        // After -1 only display 2 is on; -2 would leave none, so it is refused and {2} is stored.
        QTest::newRow("the last display stays on")
            << kTwo << QStringList{} << QStringList{"-1", "-2"} << QStringList{"2"};
        // Removing "1", which is not in the list, leaves the single stored "2" alone.
        QTest::newRow("a single member is kept whichever id is given")
            << kTwo << QStringList{"2"} << QStringList{"-1"} << QStringList{"2"};
        QTest::newRow("switching on a display that is not connected")
            << kTwo << QStringList{"1"} << QStringList{"+9"} << QStringList{"1"};
        // +1 on an implicit choice already targets both displays, yet the result is written out
        // explicitly as 1, 2.
        QTest::newRow("an implicit choice becomes explicit")
            << kTwo << QStringList{} << QStringList{"+1"} << QStringList{"1", "2"};
        // Any toggle rewrites the list: the unconnected "7" is removed and " 2 " is stored
        // trimmed.
        QTest::newRow("disconnected ids leave on any toggle")
            << kTwo << QStringList{"7", "1", " 2 "} << QStringList{"+1"} << QStringList{"1", "2"};
        QTest::newRow("a listed disconnected display cannot be switched off either")
            << kTwo << QStringList{"1", "7"} << QStringList{"-7"} << QStringList{"1"};
        QTest::newRow("stored in display order")
            << kFour << QStringList{"r"} << QStringList{"+l", "+u"} << QStringList{"l", "u", "r"};
        // Starting from all four: -p leaves l, u, r; -u leaves l, r; +p gives p, l, r in display
        // order.
        QTest::newRow("switch back on after off")
            << kFour << QStringList{} << QStringList{"-p", "-u", "+p"} << QStringList{"p", "l", "r"};
        QTest::newRow("switching on a targeted display")
            << kTwo << QStringList{"2"} << QStringList{"+2"} << QStringList{"2"};
        // With nothing connected, the stored list is cleared.
        QTest::newRow("no display connected")
            << DisplayList{} << QStringList{"1"} << QStringList{"+1"} << QStringList{};
    }
    void toggle()
    {
        QFETCH(DisplayList, displays);
        QFETCH(QStringList, activeDisplayIDs);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, stored);

        QuillmereAppConfig config = configWith(activeDisplayIDs);
        const QuillmereAppConfig before = config;
        // A leading '+' switches the display on and anything else, here '-', switches it off; the
        // rest of the step is the ID.
        for (const QString &step : steps)
            toggleTargetedDisplay(step.startsWith(QLatin1Char('+')), step.mid(1), config, displays);
        QCOMPARE(config.active_display_ids, stored);

        // Only the monitor choice changes, and it is what the file receives.
        QuillmereAppConfig expected = before;
        expected.active_display_ids = stored;
        // The starting copy with only active_display_ids replaced must equal the result, which
        // shows no other field moved.
        QVERIFY(config == expected);
        // The encoded JSON array must hold the same IDs in the same order.
        QCOMPARE(encodeAppConfig(config).value(QStringLiteral("active_display_ids")).toArray(),
                 QJsonArray::fromStringList(stored));
    }

    // Only 4, 6 and 8 are valid counts. The rows show that an override for the exact ID is used
    // when it is valid, otherwise active_zones when that is valid, otherwise 4.
    void zoneCount_data()
    {
        QTest::addColumn<qint64>("activeZones");
        QTest::addColumn<ZoneOverrides>("overrides");
        QTest::addColumn<int>("zones");

        const QString id = QStringLiteral("42");
        QTest::newRow("default") << qint64(4) << ZoneOverrides{} << 4;
        QTest::newRow("active 6") << qint64(6) << ZoneOverrides{} << 6;
        QTest::newRow("active 8") << qint64(8) << ZoneOverrides{} << 8;
        QTest::newRow("active 7 reads as 4") << qint64(7) << ZoneOverrides{} << 4;
        QTest::newRow("active 0 reads as 4") << qint64(0) << ZoneOverrides{} << 4;
        QTest::newRow("active -6 reads as 4") << qint64(-6) << ZoneOverrides{} << 4;
        // 2^32 + 6 reads as 4, so a value whose low 32 bits are 6 is still rejected.
        QTest::newRow("active beyond 32 bits") << (qint64(1) << 32) + 6 << ZoneOverrides{} << 4;
        QTest::newRow("override 4 over active 8") << qint64(8) << ZoneOverrides{{id, 4}} << 4;
        QTest::newRow("override 6") << qint64(4) << ZoneOverrides{{id, 6}} << 6;
        QTest::newRow("override 8 over active 6") << qint64(6) << ZoneOverrides{{id, 8}} << 8;
        QTest::newRow("override 5 falls back to active 6") << qint64(6) << ZoneOverrides{{id, 5}} << 6;
        // Both values are invalid (override 5, active 7), so the fixed 4 applies.
        QTest::newRow("override 5 and active 7") << qint64(7) << ZoneOverrides{{id, 5}} << 4;
        QTest::newRow("override 0") << qint64(8) << ZoneOverrides{{id, 0}} << 8;
        QTest::newRow("override beyond 32 bits") << qint64(6) << ZoneOverrides{{id, (qint64(1) << 32) + 8}} << 6;
        QTest::newRow("another display's override") << qint64(6) << ZoneOverrides{{"43", 8}} << 6;
        // " 42" does not match "42", so the override is ignored.
        QTest::newRow("ids compare exactly") << qint64(4) << ZoneOverrides{{" 42", 8}} << 4;
    }
    void zoneCount()
    {
        QFETCH(qint64, activeZones);
        QFETCH(ZoneOverrides, overrides);
        QFETCH(int, zones);

        QuillmereAppConfig config;
        config.active_zones = activeZones;
        config.display_zone_overrides = overrides;
        QCOMPARE(zoneCountForDisplay(QStringLiteral("42"), config), zones);
    }

    // An invalid count changes nothing. A count equal to active_zones as stored removes the
    // override. Any other valid count is stored for "42". Entries for other displays stay
    // untouched.
    void setZoneCount_data()
    {
        QTest::addColumn<qint64>("activeZones");
        QTest::addColumn<ZoneOverrides>("overrides");
        QTest::addColumn<qint64>("zones");
        QTest::addColumn<ZoneOverrides>("stored");

        const ZoneOverrides other{{"43", 8}};
        QTest::newRow("the default removes the override")
            << qint64(6) << ZoneOverrides{{"42", 8}, {"43", 8}} << qint64(6) << other;
        QTest::newRow("the default with no override") << qint64(6) << other << qint64(6) << other;
        QTest::newRow("8 over active 6 is stored")
            << qint64(6) << other << qint64(8) << ZoneOverrides{{"42", 8}, {"43", 8}};
        QTest::newRow("4 over active 6 is stored")
            << qint64(6) << ZoneOverrides{{"42", 8}} << qint64(4) << ZoneOverrides{{"42", 4}};
        QTest::newRow("5 changes nothing")
            << qint64(6) << ZoneOverrides{{"42", 8}} << qint64(5) << ZoneOverrides{{"42", 8}};
        QTest::newRow("0 changes nothing") << qint64(4) << ZoneOverrides{} << qint64(0) << ZoneOverrides{};
        QTest::newRow("-4 changes nothing") << qint64(4) << ZoneOverrides{} << qint64(-4) << ZoneOverrides{};
        QTest::newRow("4 beyond 32 bits changes nothing")
            << qint64(6) << ZoneOverrides{} << (qint64(1) << 32) + 4 << ZoneOverrides{};
        // An invalid default is compared as stored: 4 still differs from 7.
        QTest::newRow("4 over an invalid active 7 is stored")
            << qint64(7) << ZoneOverrides{} << qint64(4) << ZoneOverrides{{"42", 4}};
        // A stored invalid 5 is overwritten by the valid 6 like any other override.
        QTest::newRow("an invalid override is replaced")
            << qint64(4) << ZoneOverrides{{"42", 5}} << qint64(6) << ZoneOverrides{{"42", 6}};
        QTest::newRow("an invalid override is removed by the default")
            << qint64(4) << ZoneOverrides{{"42", 5}} << qint64(4) << ZoneOverrides{};
    }
    void setZoneCount()
    {
        QFETCH(qint64, activeZones);
        QFETCH(ZoneOverrides, overrides);
        QFETCH(qint64, zones);
        QFETCH(ZoneOverrides, stored);

        QuillmereAppConfig config;
        config.active_zones = activeZones;
        config.display_zone_overrides = overrides;
        const QuillmereAppConfig before = config;
        setZoneCountForDisplay(zones, QStringLiteral("42"), config);
        QCOMPARE(config.display_zone_overrides, stored);
        // The default count itself is never written by this setter.
        QCOMPARE(config.active_zones, activeZones);

        QuillmereAppConfig expected = before;
        expected.display_zone_overrides = stored;
        QVERIFY(config == expected);
        // Reads back only valid counts, because the rows show that invalid ones leave the map as
        // it was.
        if (zones == 4 || zones == 6 || zones == 8)
            QCOMPARE(zoneCountForDisplay(QStringLiteral("42"), config), int(zones));

        // Builds the JSON object expected from the stored map, one integer member per display ID.
        QJsonObject written;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            written.insert(it.key(), it.value());
        QCOMPARE(encodeAppConfig(config).value(QStringLiteral("display_zone_overrides")).toObject(), written);
    }
};

QUILLMERE_TEST_MAIN(TestDisplayZoneRules)
#include "tst_displayzonerules.moc"
