/*
 * Checks the catalogue of window arrangement actions field by field and how it is put together.
 * catalogue_data lists every expected action in catalogue order, and catalogue looks each one up
 * by that position in allWindowArrangementActions. catalogueIsMadeOfItsSubLists checks that the
 * full list is the common, monitor and 4-, 6- and 8-zone grid lists joined end to end with no
 * repeated id. gridSizes covers which zone counts gridArrangementActions accepts, and
 * singleZoneAction builds one grid action on its own.
 */
#include "TestSupport.h"
#include "runtime_files/WindowArrangementAction.h"

#include <QSet>

using namespace quillmere;

using OptionalText = std::optional<QString>;
// Registers std::optional<QString> with Qt's meta-type system; without it the symbol column could
// not be added or fetched by QTest.
Q_DECLARE_METATYPE(OptionalText)

class TestWindowArrangementActions : public QObject
{
    Q_OBJECT

private slots:
    // Every action of the catalogue, in catalogue order, with every field.
    void catalogue_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("selectedCell");
        QTest::addColumn<OptionalText>("symbol");

        // Each call of row takes the next position, so the rows below must be written in the
        // catalogue's own order; each row's data tag is the action's id.
        int position = 0;
        auto row = [&position](const char *id, const char *title, const char *detail, int columns, int rows, int cell,
                               OptionalText symbol = std::nullopt) {
            QTest::newRow(id) << position++ << QString::fromUtf8(id) << QString::fromUtf8(title)
                              << QString::fromUtf8(detail) << columns << rows << cell << symbol;
        };
        // The halves split the monitor into two cells along one axis: left and right use 2 columns
        // × 1 row with cells 0 and 1, and top and bottom use 1 column × 2 rows.
        row("left_half", "Left half", "Fill the left half of this monitor.", 2, 1, 0);
        row("right_half", "Right half", "Fill the right half of this monitor.", 2, 1, 1);
        row("top_half", "Top half", "Fill the top half of this monitor.", 1, 2, 0);
        row("bottom_half", "Bottom half", "Fill the bottom half of this monitor.", 1, 2, 1);
        // Whole-monitor actions use a 1 × 1 grid with cell 0; only restore and the two monitor
        // moves carry a symbol, and every other row keeps the default std::nullopt.
        row("maximize", "Maximize", "Fill the usable area without entering full screen.", 1, 1, 0);
        row("restore", "Restore", "Return to the original size and position.", 1, 1, 0,
            QStringLiteral("arrow.uturn.backward"));
        row("previous_display", "Previous monitor", "Move the active window to the previous monitor.", 1, 1, 0,
            QStringLiteral("arrow.left.to.line"));
        row("next_display", "Next monitor", "Move the active window to the next monitor.", 1, 1, 0,
            QStringLiteral("arrow.right.to.line"));
        // Grid rows follow one pattern: grid_N_k is zone k of N, its selectedCell is k − 1, and it
        // has 2 rows of N / 2 columns, so grid_6_5 is cell 4 of 3 × 2.
        row("grid_4_1", "Top left", "Zone 1 · 2 columns × 2 rows", 2, 2, 0);
        row("grid_4_2", "Top right", "Zone 2 · 2 columns × 2 rows", 2, 2, 1);
        row("grid_4_3", "Bottom left", "Zone 3 · 2 columns × 2 rows", 2, 2, 2);
        row("grid_4_4", "Bottom right", "Zone 4 · 2 columns × 2 rows", 2, 2, 3);
        row("grid_6_1", "Top left", "Zone 1 · 3 columns × 2 rows", 3, 2, 0);
        row("grid_6_2", "Top center", "Zone 2 · 3 columns × 2 rows", 3, 2, 1);
        row("grid_6_3", "Top right", "Zone 3 · 3 columns × 2 rows", 3, 2, 2);
        row("grid_6_4", "Bottom left", "Zone 4 · 3 columns × 2 rows", 3, 2, 3);
        row("grid_6_5", "Bottom center", "Zone 5 · 3 columns × 2 rows", 3, 2, 4);
        row("grid_6_6", "Bottom right", "Zone 6 · 3 columns × 2 rows", 3, 2, 5);
        row("grid_8_1", "Top left", "Zone 1 · 4 columns × 2 rows", 4, 2, 0);
        row("grid_8_2", "Top center left", "Zone 2 · 4 columns × 2 rows", 4, 2, 1);
        row("grid_8_3", "Top center right", "Zone 3 · 4 columns × 2 rows", 4, 2, 2);
        row("grid_8_4", "Top right", "Zone 4 · 4 columns × 2 rows", 4, 2, 3);
        row("grid_8_5", "Bottom left", "Zone 5 · 4 columns × 2 rows", 4, 2, 4);
        row("grid_8_6", "Bottom center left", "Zone 6 · 4 columns × 2 rows", 4, 2, 5);
        row("grid_8_7", "Bottom center right", "Zone 7 · 4 columns × 2 rows", 4, 2, 6);
        row("grid_8_8", "Bottom right", "Zone 8 · 4 columns × 2 rows", 4, 2, 7);
    }
    void catalogue()
    {
        QFETCH(int, position);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, selectedCell);
        QFETCH(OptionalText, symbol);

        const QList<WindowArrangementAction> &all = allWindowArrangementActions();
        // Checked on every row, so a catalogue that grows or shrinks fails even when the listed
        // positions still match.
        QCOMPARE(all.size(), 26);
        const WindowArrangementAction &action = all.at(position);
        QCOMPARE(action.id, id);
        QCOMPARE(action.title, title);
        QCOMPARE(action.detail, detail);
        QCOMPARE(action.columns, columns);
        QCOMPARE(action.rows, rows);
        QCOMPARE(action.selectedCell, selectedCell);
        QCOMPARE(action.symbol, symbol);
    }

    void catalogueIsMadeOfItsSubLists()
    {
        const QList<WindowArrangementAction> &all = allWindowArrangementActions();
        QCOMPARE(commonWindowArrangementActions().size(), 6);
        QCOMPARE(monitorWindowArrangementActions().size(), 2);
        // Slices by start and length: 6 common and 2 monitor actions, then 4, 6 and 8 grid actions
        // at 8, 12 and 18, ending exactly at 26.
        QCOMPARE(all.mid(0, 6), commonWindowArrangementActions());
        QCOMPARE(all.mid(6, 2), monitorWindowArrangementActions());
        QCOMPARE(all.mid(8, 4), gridArrangementActions(4));
        QCOMPARE(all.mid(12, 6), gridArrangementActions(6));
        QCOMPARE(all.mid(18, 8), gridArrangementActions(8));
        QCOMPARE(all.at(8).id, QStringLiteral("grid_4_1"));
        QCOMPARE(all.last().id, QStringLiteral("grid_8_8"));

        QSet<QString> ids;
        for (const WindowArrangementAction &action : all)
            ids.insert(action.id);
        // A set of 26 built from a list of 26 means no id appears twice.
        QCOMPARE(ids.size(), 26); // ids are identities
    }

    void gridSizes_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lastID");
        QTest::addColumn<QString>("lastTitle");
        QTest::newRow("4") << 4 << 4 << QStringLiteral("grid_4_4") << QStringLiteral("Bottom right");
        QTest::newRow("6") << 6 << 6 << QStringLiteral("grid_6_6") << QStringLiteral("Bottom right");
        QTest::newRow("8") << 8 << 8 << QStringLiteral("grid_8_8") << QStringLiteral("Bottom right");
        // Only 4, 6 and 8 zones yield actions; negative, zero, odd and other even counts all give
        // an empty list, and each row is named by its number.
        for (const int zones : {-4, 0, 2, 5, 7, 10, 12})
            QTest::addRow("%d", zones) << zones << 0 << QString() << QString();
    }
    void gridSizes()
    {
        QFETCH(int, zones);
        QFETCH(int, count);
        QFETCH(QString, lastID);
        QFETCH(QString, lastTitle);
        const QList<WindowArrangementAction> actions = gridArrangementActions(zones);
        QCOMPARE(actions.size(), count);
        // last() is only called when the list is not empty.
        if (count > 0) {
            QCOMPARE(actions.last().id, lastID);
            QCOMPARE(actions.last().title, lastTitle);
        }
    }

    void singleZoneAction()
    {
        // Called with 4, 3 and 6, the result is zone 5 of the 6-zone grid: id grid_6_5, cell 4,
        // and a detail of 3 columns × 2 rows written with escaped middle dot and multiplication
        // sign.
        const WindowArrangementAction action = makeGridArrangementAction(4, 3, 6);
        QCOMPARE(action.id, QStringLiteral("grid_6_5"));
        QCOMPARE(action.title, QStringLiteral("Bottom center"));
        QCOMPARE(action.detail, QStringLiteral("Zone 5 \u00B7 3 columns \u00D7 2 rows"));
        QCOMPARE(action.selectedCell, 4);
        QCOMPARE(action.symbol, std::nullopt);
    }
};

QUILLMERE_TEST_MAIN(TestWindowArrangementActions)
#include "tst_windowarrangementactions.moc"
