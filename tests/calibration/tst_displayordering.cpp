/*
 * Checks sortConnectedDisplays, which reorders a list of connected displays in place. Each row of
 * order_data gives an input list and the IDs expected after sorting. order() sorts a copy and
 * compares the IDs. It then sorts the result again to check that a second pass moves nothing, and
 * checks that no display was lost or altered. The rows fix the rules: primaries first, then by x,
 * then by y, then by name compared without case but with accents, and full ties keep their input
 * order.
 */
#include "TestSupport.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QLocale>

using namespace quillmere;

using DisplayList = QList<CalibrationConnectedDisplay>;

namespace {

// Builds a display with the given origin and a fixed 1920 by 1080 size, so only position, name and
// the primary flag vary between rows.
CalibrationConnectedDisplay display(const char *id, const char *name, int x, int y, bool primary = false)
{
    return CalibrationConnectedDisplay{QString::fromUtf8(id), QString::fromUtf8(name), x, y, 1920, 1080, primary};
}

// Reduces a list to its IDs in list order, so each row's expectation is a plain string list.
QStringList idsOf(const DisplayList &displays)
{
    QStringList ids;
    for (const CalibrationConnectedDisplay &d : displays)
        ids.append(d.displayID);
    return ids;
}

} // namespace

class TestDisplayOrdering : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The comparison follows the user's locale; pin one so the table holds anywhere.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void order_data()
    {
        QTest::addColumn<DisplayList>("input");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty") << DisplayList{} << QStringList{};
        QTest::newRow("one") << DisplayList{display("1", "Only", 500, 500)} << QStringList{"1"};
        QTest::newRow("primary first, then left to right")
            << DisplayList{display("b", "B", 1920, 0), display("p", "Main", 0, 0, true), display("a", "A", -1920, 0)}
            << QStringList{"p", "a", "b"};
        QTest::newRow("primary first whatever its origin")
            << DisplayList{display("l", "Left", -3000, -500), display("p", "Main", 5000, 5000, true)}
            << QStringList{"p", "l"};
        // y compares as a signed value: -1080 sorts before 0, which sorts before 1080.
        QTest::newRow("same x, lower y first (signed)")
            << DisplayList{display("up", "Up", 0, 1080), display("down", "Down", 0, -1080), display("mid", "Mid", 0, 0)}
            << QStringList{"down", "mid", "up"};
        QTest::newRow("x decides before y")
            << DisplayList{display("r", "R", 10, -900), display("l", "L", -10, 900)} << QStringList{"l", "r"};
        // The names are compared as text, not as numbers: after the shared prefix "display ", the
        // '1' of "Display 10" is below '2', so "10" comes first.
        QTest::newRow("same origin: names character by character, case ignored")
            << DisplayList{display("2", "display 2", 0, 0), display("10", "Display 10", 0, 0)}
            << QStringList{"10", "2"};
        // Only the case differs, so the two names tie; together with the next row this shows the
        // input order decides, which needs a stable sort.
        QTest::newRow("names differing in case are tied and keep their order")
            << DisplayList{display("m1", "Monitor", 0, 0), display("m2", "MONITOR", 0, 0)} << QStringList{"m1", "m2"};
        QTest::newRow("tie kept in the other input order too")
            << DisplayList{display("m2", "MONITOR", 0, 0), display("m1", "Monitor", 0, 0)} << QStringList{"m2", "m1"};
        // The unaccented "Ecran" sorts before "Écran" even though it comes second in the input.
        QTest::newRow("accents are not ignored")
            << DisplayList{display("e2", "Écran", 0, 0), display("e1", "Ecran", 0, 0)} << QStringList{"e1", "e2"};
        // Both primaries go ahead of "n" although its x of -5000 is the smallest; between the
        // primaries x decides, 0 before 100.
        QTest::newRow("two primaries ordered among themselves, before the rest")
            << DisplayList{display("n", "Plain", -5000, 0), display("p2", "Second", 100, 0, true),
                           display("p1", "First", 0, 0, true)}
            << QStringList{"p1", "p2", "n"};
        QTest::newRow("identical displays keep their order")
            << DisplayList{display("x", "Same", 0, 0), display("y", "Same", 0, 0), display("z", "Same", 0, 0)}
            << QStringList{"x", "y", "z"};
        // Same origin and same name, so the IDs "z" and "a" and the different sizes leave the
        // input order as it is.
        QTest::newRow("id and size take no part")
            << DisplayList{CalibrationConnectedDisplay{"z", "N", 0, 0, 100, 100, false},
                           CalibrationConnectedDisplay{"a", "N", 0, 0, 5000, 5000, false}}
            << QStringList{"z", "a"};
    }
    void order()
    {
        QFETCH(DisplayList, input);
        QFETCH(QStringList, expected);

        DisplayList displays = input;
        // Sorts a copy, so input stays untouched as the reference for the checks below.
        sortConnectedDisplays(displays);
        QCOMPARE(idsOf(displays), expected);

        // Sorting again changes nothing, ties included.
        DisplayList again = displays;
        sortConnectedDisplays(again);
        // Compares whole display values, so a second sort that swapped tied entries would fail
        // here.
        QCOMPARE(again, displays);

        // Nothing is lost or altered, only reordered.
        QCOMPARE(displays.size(), input.size());
        // With the size check, every input display must still be present, so the sort can only
        // have permuted the list.
        for (const CalibrationConnectedDisplay &d : input)
            QVERIFY(displays.contains(d));
    }
};

QUILLMERE_TEST_MAIN(TestDisplayOrdering)
#include "tst_displayordering.moc"
