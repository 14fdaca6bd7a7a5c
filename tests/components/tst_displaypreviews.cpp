/*
 * Tests the display-preview components: the calibration display map's card sizing, position
 * labels, cards, scrolling and Tab order, the window-arrangement thumbnails, and the layout
 * preview's placement, gaze-dot stops, tour order, dot timing and heights. Each data-driven slot
 * has a _data method that adds columns and rows, and a slot of the same name that reads them with
 * QFETCH, so column names and types must match. Most fixtures come from display(), which builds a
 * CalibrationConnectedDisplay from Latin-1 text and a rectangle, or from fakeLayout(), which reads
 * the connected displays while QUILLMERE_PREVIEW_LAYOUT is set to a layout name. initTestCase
 * installs the token palette before any widget is built, and renders() writes PNG images for
 * inspection.
 */
#include "RenderSupport.h"
#include "TestSupport.h"
#include "components/CalibrationDisplayMapView.h"
#include "components/DesignTokens.h"
#include "components/DisplayLayoutPreviewView.h"
#include "components/WindowArrangementPreview.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

using namespace quillmere;

namespace {

using Screen = CalibrationConnectedDisplay;
using Screens = QList<CalibrationConnectedDisplay>;

// Arguments follow the aggregate's field order: id, name, x, y, width, height, primary flag.
// Primary defaults to false, so a list only has to mark its one primary display.
Screen display(const char *id, const char *name, int x, int y, int w, int h, bool primary = false)
{
    return {QString::fromLatin1(id), QString::fromLatin1(name), x, y, w, h, primary};
}

Screens fakeLayout(const char *name)
{
    testing::ScopedEnvironment env;
    // env is a local object, so the layout name is set only while connectedCalibrationDisplays()
    // runs on the next line.
    env.set("QUILLMERE_PREVIEW_LAYOUT", QString::fromLatin1(name));
    return connectedCalibrationDisplays();
}

// What a screen reader reads as the widget's value.
QString readValue(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
}

} // namespace

class TestDisplayPreviews : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test builds a widget, so every widget created later starts from the
    // design-token palette.
    void initTestCase() { QApplication::setPalette(tokens::applicationPalette()); }

    void cardWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("expected");
        // Expectations fit a 12 padding on each side and a 10 gap between cards, split across the
        // cards. For one card at 300: 300 - 24 = 276. For two at 500: (500 - 24 - 10) / 2 = 233.
        // Widths are clamped to at least 220 (one card at 100, three at 300). The cap is 340 for
        // one card or none, and 270 for two at 900.
        QTest::newRow("one, wide") << 800.0 << 1 << 340.0;
        QTest::newRow("one, narrow") << 100.0 << 1 << 220.0;
        QTest::newRow("one, between") << 300.0 << 1 << 276.0;
        QTest::newRow("none") << 500.0 << 0 << 340.0;
        QTest::newRow("two at 500") << 500.0 << 2 << 233.0;
        QTest::newRow("two, wide") << 900.0 << 2 << 270.0;
        QTest::newRow("three, narrow") << 300.0 << 3 << 220.0;
    }

    void cardWidth()
    {
        QFETCH(double, width);
        QFETCH(int, count);
        QFETCH(double, expected);
        // 12 and 10 are the same padding and gap that mapScrollsWhenCardsDoNotFit adds up for its
        // content width.
        QCOMPARE(displayMapCardWidth(width, count, 12, 10), expected);
    }

    void positionLabel_data()
    {
        const Screen main = display("1", "Main", 0, 0, 1920, 1080, true);
        QTest::addColumn<Screen>("subject");
        QTest::addColumn<Screens>("all");
        QTest::addColumn<QString>("label");
        QTest::newRow("primary") << main << Screens{main} << "Main";
        const Screen above = display("2", "A", 100, 1080, 1920, 1080);
        // Here y grows upward. A display at y 1080 over a 1080-tall primary is above it, and one
        // at -1080 is below. The 100 sideways offset does not change the label.
        QTest::newRow("100 aside, 1080 above") << above << Screens{main, above} << "Above main";
        const Screen below = display("2", "B", 0, -1080, 1920, 1080);
        QTest::newRow("below") << below << Screens{main, below} << "Below main";
        const Screen right = display("2", "R", 1920, 0, 1920, 1080);
        QTest::newRow("right, level") << right << Screens{main, right} << "Right of main";
        const Screen left = display("2", "L", -1920, 0, 1920, 1080);
        QTest::newRow("left, level") << left << Screens{main, left} << "Left of main";
        const Screen centred = display("2", "C", 460, 240, 1000, 600);
        // Its centre is (460 + 500, 240 + 300) = (960, 540), the same as the primary's. With no
        // direction it is labelled External.
        QTest::newRow("same centre") << centred << Screens{main, centred} << "External";
        const Screen diagonal = display("2", "D", 1080, 1080, 1920, 1080);
        // Both centres differ by 1080 on each axis (2040 against 960, 1620 against 540). The row
        // expects this tie to give the vertical label.
        QTest::newRow("diagonal: dy equals dx, above") << diagonal << Screens{main, diagonal} << "Above main";
        const Screen lone = display("2", "E", 1920, 0, 1920, 1080);
        // The list has no primary to measure from, so even a display plainly to the right is
        // External.
        QTest::newRow("no primary") << lone << Screens{display("3", "F", 0, 0, 10, 10), lone} << "External";
        // x near INT_MAX plus a width of INT_MAX passes int range in plain arithmetic. The row
        // expects the label to be computed correctly anyway.
        const Screen far =
            display("2", "Far", std::numeric_limits<int>::max() - 10, 0, std::numeric_limits<int>::max(), 1080);
        QTest::newRow("far apart, no overflow") << far << Screens{main, far} << "Right of main";
    }

    void positionLabel()
    {
        QFETCH(Screen, subject);
        QFETCH(Screens, all);
        QFETCH(QString, label);
        QCOMPARE(displayPositionLabel(subject, all), label);
    }

    // Cards in display order; a click reports the card's display, and the caller's new
    // selection restyles the cards; tooltips and accessible texts follow.
    void mapTogglesTheClickedDisplay()
    {
        // The rest of this test assumes two displays, with index 0 the primary, as the
        // primary-first check below requires.
        const Screens displays = fakeLayout("two-side-by-side");
        QCOMPARE(displays.size(), 2);
        QList<Screen> toggled;
        // Given in reverse order, with an id that names no connected display.
        CalibrationDisplayMapView map({displays.at(1), displays.at(0)},
                                      {displays.at(0).displayID, QStringLiteral("gone")});
        // The map above is given the displays reversed and an active id, "gone", that matches no
        // display. The cards must still come out primary first, and "gone" must select nothing.
        // The lambda records each display the map asks to toggle.
        connect(&map, &CalibrationDisplayMapView::toggleRequested, this, [&](const Screen &d) { toggled << d; });
        map.resize(600, map.height());
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        // resize() passed the map's own height, so the test picks only the 600 width. The height
        // the map sets for itself stays.
        QCOMPARE(map.height(), 102);
        const auto cards = map.cards();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards.at(0)->accessibleName(), displays.at(0).displayName); // primary first
        QCOMPARE(readValue(cards.at(0)), QStringLiteral("Selected"));
        QCOMPARE(readValue(cards.at(1)), QStringLiteral("Not selected"));
        QCOMPARE(cards.at(0)->toolTip(), displays.at(0).displayName + ". Exclude this monitor");
        QCOMPARE(cards.at(1)->toolTip(), displays.at(1).displayName + ". Include this monitor");
        // Two cards in 600 would get (600 - 24 - 10) / 2 = 283, but the two-card cap of 270
        // applies. So the row is 550 wide and is centred.
        QCOMPARE(cards.at(0)->width(), 270);
        QCOMPARE(cards.at(0)->height(), 76);
        // Two 270-wide cards and a 10 gap fit in 600: centred.
        QCOMPARE(cards.at(0)->x(), (600 - 550) / 2);

        // The click only reports the display. The test then acts as the caller and hands the new
        // selection back through setActiveDisplayIDs.
        QTest::mouseClick(cards.at(1), Qt::LeftButton);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.first(), displays.at(1));
        // With display 1 as the only active id, card 1 reads Selected and card 0's tooltip now
        // offers Include.
        map.setActiveDisplayIDs({displays.at(1).displayID});
        QCOMPARE(readValue(cards.at(1)), QStringLiteral("Selected"));
        QCOMPARE(cards.at(0)->toolTip(), displays.at(0).displayName + ". Include this monitor");
    }

    // A lone display cannot be excluded: its card takes the one-card cap of 340, its tooltip says
    // it is the only monitor, and a click emits nothing.
    void mapWithOneOrNoDisplay()
    {
        int calls = 0;
        const Screen only = display("1", "Only", 0, 0, 1470, 956, true);
        CalibrationDisplayMapView one({only}, {});
        connect(&one, &CalibrationDisplayMapView::toggleRequested, this, [&] { ++calls; });
        one.resize(500, one.height());
        one.show();
        QCOMPARE(one.cards().size(), 1);
        QCOMPARE(one.cards().first()->width(), 340);
        QCOMPARE(one.cards().first()->toolTip(), QStringLiteral("Only. Only monitor connected"));
        QTest::mouseClick(one.cards().first(), Qt::LeftButton);
        QCOMPARE(calls, 0);

        // An active id with no displays must not create a card. A non-null grab() shows that
        // painting still works.
        CalibrationDisplayMapView none({}, {QStringLiteral("1")});
        connect(&none, &CalibrationDisplayMapView::toggleRequested, this, [&] { ++calls; });
        none.resize(500, none.height());
        none.show();
        QVERIFY(none.cards().isEmpty());
        QVERIFY(!none.grab().isNull());
    }

    // Cards that do not fit scroll; the row keeps its padding.
    void mapScrollsWhenCardsDoNotFit()
    {
        Screens many;
        for (int i = 0; i < 5; ++i)
            many << display(QByteArray::number(i).constData(), "Same name", i * 1920, 0, 1920, 1080, i == 0);
        CalibrationDisplayMapView map(many, {});
        map.resize(400, map.height());
        map.show();
        auto *scroll = map.findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The content is 12 + 5 × 220 + 4 × 10 + 12 = 1164 wide against a 400 map, so the
        // horizontal bar gets a positive maximum. The first card still starts after the 12
        // padding.
        QCOMPARE(scroll->widget()->width(), 12 + 5 * 220 + 4 * 10 + 12);
        QCOMPARE(map.cards().first()->x(), 12);
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    }

    // A mouse alone reaches the last card: a bar shows under an overflowing row, and a
    // plain vertical wheel scrolls it sideways. A row that fits shows no bar.
    void overflowingMapScrollsWithBarAndWheel()
    {
        // Three cards need at least 12 + 3 × 220 + 2 × 10 + 12 = 704, more than 500, so this row
        // overflows.
        Screens three;
        for (int i = 0; i < 3; ++i)
            three << display(QByteArray::number(i).constData(), "Studio", i * 1920, 0, 1920, 1080, i == 0);
        CalibrationDisplayMapView map(three, {});
        map.resize(500, map.height());
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QScrollBar *bar = map.rowScrollBar();
        // QTRY_VERIFY keeps processing events until the bar shows, since its visibility can follow
        // later layout events.
        QTRY_VERIFY(bar->isVisible());
        // The bar must lie inside the map and below the cards, so it never covers them.
        QVERIFY(bar->geometry().bottom() < map.height());
        QVERIFY(bar->geometry().top() >= map.cards().first()->geometry().bottom());
        // A card counts as shown only if its whole rectangle, mapped into map coordinates, lies
        // inside the map.
        const auto lastCardShown = [&] {
            const QRect card(map.cards().last()->mapTo(&map, QPoint(0, 0)), map.cards().last()->size());
            return map.rect().contains(card);
        };
        QVERIFY(!lastCardShown());

        auto *viewport = map.findChild<QScrollArea *>()->viewport();
        // Each turn sends one vertical wheel notch (angle delta y -120, none in x) to the
        // viewport. The loop stops once the last card shows, and after at most 20 turns, so a map
        // that never scrolls fails rather than looping.
        for (int turn = 0; turn < 20 && !lastCardShown(); ++turn) {
            QWheelEvent wheel(QPointF(50, 40), viewport->mapToGlobal(QPointF(50, 40)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        QVERIFY(lastCardShown());
        QCOMPARE(bar->value(), bar->maximum());

        // Dragging the bar back reaches the first card again.
        bar->setValue(bar->minimum());
        // With the bar at its minimum, the first card is back at the 12 padding in map
        // coordinates.
        QCOMPARE(map.cards().first()->mapTo(&map, QPoint(0, 0)).x(), 12);

        // Two cards fit in 600, as mapTogglesTheClickedDisplay shows, so no bar may appear.
        CalibrationDisplayMapView fits(three.mid(0, 2), {});
        fits.resize(600, fits.height());
        fits.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fits));
        QVERIFY(!fits.rowScrollBar()->isVisible());
    }

    // Each card is a button with a value, and the cards are the map's only Tab stops:
    // Tab goes from card to card, each scrolled into view, and then past the map.
    void mapCardsAreButtonsAndTheOnlyTabStops()
    {
        // Five cards in a 400-wide window overflow, so later cards start out of view and focusing
        // them must scroll them in.
        Screens many;
        for (int i = 0; i < 5; ++i)
            many << display(QByteArray::number(i).constData(), "Same name", i * 1920, 0, 1920, 1080, i == 0);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        layout->addWidget(before);
        auto *map = new CalibrationDisplayMapView(many, {QStringLiteral("0")});
        layout->addWidget(map);
        auto *after = new QLineEdit(&window);
        layout->addWidget(after);
        window.resize(400, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window must be active for focus changes and key clicks to reach its widgets.
        QApplication::setActiveWindow(&window);
        QCOMPARE(QAccessible::queryAccessibleInterface(map->cards().first())->role(), QAccessible::Button);
        QCOMPARE(readValue(map->cards().first()), QStringLiteral("Selected"));

        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        auto *scroll = map->findChild<QScrollArea *>();
        // Each Tab, sent from the current focus, must land on the next card in order, never on the
        // scroll area or its bar. The focused card must then lie wholly inside the viewport.
        for (DisplayMapCard *card : map->cards()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), card);
            const QRect shown(card->mapTo(scroll->viewport(), QPoint()), card->size());
            QVERIFY(scroll->viewport()->rect().contains(shown));
        }
        // After the last card, Tab leaves the map for the line edit below it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
    }

    void arrangementPreviewCells_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QRectF>("litRect");
        // Rectangles use the 38 × 26 preview's coordinates with a 3 inset, so the full area is 32
        // × 20 at (3, 3), as the maximize row shows. Halves leave a 2 gap. The right half starts
        // at 3 + 15 + 2 = 20 and is (32 - 2) / 2 = 15 wide. The bottom half starts at 3 + 9 + 2 =
        // 14 and is 9 tall.
        QTest::newRow("right half") << "right_half" << 1 << QRectF(20, 3, 15, 20);
        QTest::newRow("bottom half") << "bottom_half" << 1 << QRectF(3, 14, 32, 9);
        QTest::newRow("maximize") << "maximize" << 0 << QRectF(3, 3, 32, 20);
        // Three columns of (32 - 2 × 2) / 3 = 28/3 and two rows of 9. Lit cell 4 is the middle
        // column of the bottom row, at x = 3 + 28/3 + 2. grid_8_1's 6.5 is (32 - 3 × 2) / 4, a
        // four-column width.
        QTest::newRow("grid_6_5") << "grid_6_5" << 4 << QRectF(3 + 28.0 / 3 + 2, 14, 28.0 / 3, 9);
        QTest::newRow("grid_8_1") << "grid_8_1" << 0 << QRectF(3, 3, 6.5, 9);
        // restore draws a symbol instead of cells, so it has no lit index and no rectangles.
        QTest::newRow("restore: symbol") << "restore" << -1 << QRectF();
    }

    void arrangementPreviewCells()
    {
        QFETCH(QString, id);
        QFETCH(int, lit);
        QFETCH(QRectF, litRect);
        const auto &all = allWindowArrangementActions();
        // The action is looked up by id in the full catalogue. QVERIFY2 prints the id if it is
        // missing.
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto &a) { return a.id == id; });
        QVERIFY2(it != all.end(), qPrintable(id));
        QCOMPARE(WindowArrangementPreview::highlightedCell(*it), lit);
        if (lit >= 0) {
            const QRectF cell = WindowArrangementPreview::cellRects(*it).at(lit);
            // Fractional values such as 28/3 are compared field by field within 1e-9. The failure
            // message prints the actual x,y and width × height.
            QVERIFY2(
                qAbs(cell.x() - litRect.x()) < 1e-9 && qAbs(cell.width() - litRect.width()) < 1e-9 &&
                    qAbs(cell.y() - litRect.y()) < 1e-9 && qAbs(cell.height() - litRect.height()) < 1e-9,
                qPrintable(
                    QStringLiteral("%1,%2 %3x%4").arg(cell.x()).arg(cell.y()).arg(cell.width()).arg(cell.height())));
        } else {
            QVERIFY(WindowArrangementPreview::cellRects(*it).isEmpty());
        }
        WindowArrangementPreview preview(*it);
        // Every preview has the same fixed size whatever its grid.
        QCOMPARE(preview.size(), QSize(38, 26));
    }

    void arrangementPreviewOddActions()
    {
        // Two cells whose highlight points past them: nothing is lit, but both rectangles are
        // still produced.
        WindowArrangementAction outside{QStringLiteral("x"), {}, {}, 2, 1, 5, std::nullopt};
        QCOMPARE(WindowArrangementPreview::highlightedCell(outside), -1);
        QCOMPARE(WindowArrangementPreview::cellRects(outside).size(), 2);
        // A grid with a zero dimension yields no cells and nothing lit. The widget must still
        // paint.
        WindowArrangementAction empty{QStringLiteral("y"), {}, {}, 0, 2, 0, std::nullopt};
        QVERIFY(WindowArrangementPreview::cellRects(empty).isEmpty());
        QCOMPARE(WindowArrangementPreview::highlightedCell(empty), -1);
        WindowArrangementPreview preview(empty);
        QVERIFY(!preview.grab().isNull()); // outline around an empty grid
    }

    // Two 1920 x 1080 side by side on a 600 x 248 full canvas.
    void placeSideBySide()
    {
        // The secondary display is listed first. Placement is expected to put the primary at index
        // 0.
        const Screens displays = {display("2", "B", 1920, 0, 1920, 1080), display("1", "A", 0, 0, 1920, 1080, true)};
        const DisplayLayoutLayout layout = placeDisplayRects(displays, 600, 248, 18, 18, 114, 76);
        QCOMPARE(layout.items.size(), 2);
        QCOMPARE(layout.items.at(0).display.displayID, QStringLiteral("1"));
        // Scale = min((600 - 2 × 18) / 3840, (248 - 2 × 18) / 1080) = min(0.146875, about 0.196) =
        // 0.146875, so the width limits it.
        const double scale = 0.146875;
        QCOMPARE(layout.items.at(0).rect.size(), QSizeF(1920 * scale, 1080 * scale));
        const QRectF both = layout.items.at(0).rect.united(layout.items.at(1).rect);
        // The two rectangles together are centred on the canvas centre, (300, 124).
        QCOMPARE(both.center(), QPointF(300, 124));
        // Displays that touch in desktop space also touch in the preview, with no gap added.
        QCOMPARE(layout.items.at(1).rect.left(), layout.items.at(0).rect.right());
    }

    void placeOddLayouts_data()
    {
        QTest::addColumn<Screens>("displays");
        QTest::addColumn<int>("count");
        // Rows cover no displays, zero and negative sizes, x at both int limits (whose span
        // overflows int), and repeated names.
        QTest::newRow("none") << Screens{} << 0;
        QTest::newRow("one") << Screens{display("1", "A", 0, 0, 1470, 956, true)} << 1;
        QTest::newRow("zero and negative sizes")
            << Screens{display("1", "A", 0, 0, 0, 0, true), display("2", "B", 10, 10, -500, -20)} << 2;
        QTest::newRow("far apart") << Screens{display("1", "A", std::numeric_limits<int>::min(), 0, 1920, 1080, true),
                                              display("2", "B", std::numeric_limits<int>::max() - 1920, 0, 1920, 1080)}
                                   << 2;
        QTest::newRow("duplicate names") << Screens{display("1", "Same", 0, 0, 1920, 1080, true),
                                                    display("2", "Same", 1920, 0, 1920, 1080)}
                                         << 2;
    }

    // Every rectangle is finite, at least the minimum card, and centred as a group.
    void placeOddLayouts()
    {
        QFETCH(Screens, displays);
        QFETCH(int, count);
        const DisplayLayoutLayout layout = placeDisplayRects(displays, 600, 248, 18, 18, 114, 76);
        QCOMPARE(layout.items.size(), count);
        QRectF both;
        for (const auto &item : layout.items) {
            QVERIFY(std::isfinite(item.rect.x()) && std::isfinite(item.rect.y()));
            QVERIFY(std::isfinite(item.rect.width()) && std::isfinite(item.rect.height()));
            // Degenerate sizes are raised to the 114 × 76 minimum passed above.
            QVERIFY(item.rect.width() >= 114 && item.rect.height() >= 76);
            // A default QRectF is null, so the first rectangle seeds the union.
            both = both.isNull() ? item.rect : both.united(item.rect);
        }
        // An empty layout has no centre to check.
        if (count > 0) {
            QVERIFY(qAbs(both.center().x() - 300) < 1e-6);
            QVERIFY(qAbs(both.center().y() - 124) < 1e-6);
        }
    }

    void tourOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("order");
        // Points sit at x equal to their index, so the visited x values give the tour's order of
        // input indices. Two points keep their order, and larger counts are reordered as listed.
        QTest::newRow("0") << 0 << QList<int>{};
        QTest::newRow("2 keep order") << 2 << QList<int>{0, 1};
        QTest::newRow("4") << 4 << QList<int>{1, 0, 3, 2};
        QTest::newRow("5") << 5 << QList<int>{1, 4, 2, 0, 3};
        QTest::newRow("6") << 6 << QList<int>{2, 1, 0, 5, 4, 3};
    }

    void tourOrder()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, order);
        QList<QPointF> points;
        for (int i = 0; i < count; ++i)
            points << QPointF(i, 0);
        QList<int> visited;
        for (const QPointF &p : gazeDotTour(points))
            visited << int(p.x());
        QCOMPARE(visited, order);
    }

    // Stops come only from active displays; a missing zone count is 4 zones (2 columns),
    // and 2 or 3 zones still give two columns of stops.
    void dotStops()
    {
        // Three 100 × 100 displays in a row whose preview rectangles equal their frames, so stop
        // coordinates can be checked exactly.
        const QList<DisplayLayoutLayout::Item> items = {
            {display("1", "A", 0, 0, 100, 100, true), QRectF(0, 0, 100, 100)},
            {display("2", "B", 100, 0, 100, 100), QRectF(100, 0, 100, 100)},
            {display("3", "C", 200, 0, 100, 100), QRectF(200, 0, 100, 100)},
        };
        // No active ids gives no stops. One active display with no zone count gives 4. A count of
        // 8 gives 8, and 3 still gives 4. Displays 1 and 3 with counts 6 and 4 give 6 + 4 = 10.
        QCOMPARE(gazeDotPoints({}, {}, items).size(), 0);
        QCOMPARE(gazeDotPoints({"1"}, {}, items).size(), 4);
        QCOMPARE(gazeDotPoints({"1"}, {{"1", 8}}, items).size(), 8);
        QCOMPARE(gazeDotPoints({"1"}, {{"1", 3}}, items).size(), 4);
        QCOMPARE(gazeDotPoints({"1", "3"}, {{"1", 6}, {"3", 4}}, items).size(), 10);
        // An INT_MAX zone count is limited to 2 × 256 stops rather than growing without bound.
        QCOMPARE(gazeDotPoints({"1"}, {{"1", std::numeric_limits<int>::max()}}, items).size(), 2 * 256);
        QList<QPointF> four = gazeDotPoints({"2"}, {}, items);
        // Stops are sorted by row, then column, so only positions are compared, not the order they
        // come in.
        std::sort(four.begin(), four.end(),
                  [](QPointF a, QPointF b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
        // Display 2 spans x 100 to 200. A 2 × 2 grid puts stops at its quarter centres: 100 + 25
        // and 100 + 75 across, 25 and 75 down.
        QCOMPARE(four, (QList<QPointF>{{125, 25}, {175, 25}, {125, 75}, {175, 75}}));
    }

    void dotPosition()
    {
        const QList<QPointF> stops = {{0, 0}, {1, 0}, {2, 0}};
        // Time picks the stop. 0 is the first and 0.95 the second, while 2.8 wraps back to the
        // first. Compact reaches stop 1 already at 0.7, and a negative time counts back to the
        // last stop.
        QCOMPARE(gazeDotPosition(stops, DisplayLayoutPreviewStyle::full, 0.0), QPointF(0, 0));
        QCOMPARE(gazeDotPosition(stops, DisplayLayoutPreviewStyle::full, 0.95), QPointF(1, 0));
        QCOMPARE(gazeDotPosition(stops, DisplayLayoutPreviewStyle::full, 2.8), QPointF(0, 0));
        QCOMPARE(gazeDotPosition(stops, DisplayLayoutPreviewStyle::compact, 0.7), QPointF(1, 0));
        QCOMPARE(gazeDotPosition(stops, DisplayLayoutPreviewStyle::full, -0.5), QPointF(2, 0));
        // An empty stop list, or a NaN time, gives no position at all.
        QVERIFY(!gazeDotPosition({}, DisplayLayoutPreviewStyle::full, 10));
        QVERIFY(!gazeDotPosition(stops, DisplayLayoutPreviewStyle::full, std::nan("")));
    }

    void zoneText()
    {
        // An active display shows its count, an inactive one only the word.
        QCOMPARE(zoneCountText(6, true), QStringLiteral("6 runtime zones"));
        QCOMPARE(zoneCountText(6, false), QStringLiteral("Inactive"));
    }

    void previewHeights_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("preferred"); // 0: absent
        QTest::addColumn<int>("height");
        // Full is 248 tall for two displays. Compact depends on the count: 170 for one, 228 for
        // two. A preferred height replaces the computed one.
        QTest::newRow("full") << int(DisplayLayoutPreviewStyle::full) << 2 << 0.0 << 248;
        QTest::newRow("compact, one") << int(DisplayLayoutPreviewStyle::compact) << 1 << 0.0 << 170;
        QTest::newRow("compact, two") << int(DisplayLayoutPreviewStyle::compact) << 2 << 0.0 << 228;
        QTest::newRow("preferred") << int(DisplayLayoutPreviewStyle::compact) << 2 << 300.0 << 300;
    }

    void previewHeights()
    {
        QFETCH(int, style);
        QFETCH(int, count);
        QFETCH(double, preferred);
        QFETCH(int, height);
        // mid(0, count) keeps the first count displays of the fake layout.
        Screens displays = fakeLayout("two-side-by-side").mid(0, count);
        DisplayLayoutPreviewView view(displays, {}, {}, false, DisplayLayoutPreviewStyle(style),
                                      preferred != 0 ? std::optional<qreal>(preferred) : std::nullopt);
        QCOMPARE(view.height(), height);
    }

    // The dot's clock ticks only while the preview is shown, and only with stops.
    void dotTimerRunsOnlyWhileShown()
    {
        // Only the first display is active, so stops come from that display alone.
        const Screens displays = fakeLayout("two-stacked");
        const QSet<QString> active = {displays.at(0).displayID};
        DisplayLayoutPreviewView view(displays, active, {}, true, DisplayLayoutPreviewStyle::full);
        view.resize(760, view.height());
        // Before show() the timer is idle, even though the dot is on and stops exist.
        QVERIFY(!view.isDotTimerActive());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.isDotTimerActive());
        // One active display without a zone count gives the default four stops, as in dotStops.
        QCOMPARE(view.dotStops().size(), 4);
        view.hide();
        QVERIFY(!view.isDotTimerActive());

        // With no active display there are no stops, so the timer stays off even when shown.
        DisplayLayoutPreviewView noActive(displays, {}, {}, true, DisplayLayoutPreviewStyle::full);
        noActive.show();
        QVERIFY(!noActive.isDotTimerActive());
        // With false as the fourth argument, the timer stays off although a display is active.
        DisplayLayoutPreviewView noDot(displays, active, {}, false, DisplayLayoutPreviewStyle::full);
        noDot.show();
        QVERIFY(!noDot.isDotTimerActive());
    }

    // For review: both fake layouts and a few odd ones in both styles, and the map.
    void renders()
    {
        struct Case {
            QString name;
            Screens displays;
        };
        // Cases cover both fake layouts, a single display, four displays of mixed sizes (one at
        // negative x), and none.
        const QList<Case> cases = {
            {QStringLiteral("side_by_side"), fakeLayout("two-side-by-side")},
            {QStringLiteral("stacked"), fakeLayout("two-stacked")},
            {QStringLiteral("one"), fakeLayout("two-side-by-side").mid(0, 1)},
            {QStringLiteral("four"),
             {display("1", "Built-in Display", 0, 0, 1512, 982, true),
              display("2", "Desk Monitor 27", 1512, 0, 2560, 1440),
              display("3", "Side Monitor", -1920, 200, 1920, 1080),
              display("4", "Tablet Display", 300, 982, 1366, 1024)}},
            {QStringLiteral("empty"), {}},
        };
        for (const Case &c : cases) {
            QSet<QString> active;
            QHash<QString, int> zones;
            // Every display except index 1 is active, and zone counts cycle 4, 6, 8 (4 + 2 × (i %
            // 3)). The images therefore show inactive cards and different stop grids.
            for (int i = 0; i < c.displays.size(); ++i) {
                if (i != 1)
                    active << c.displays.at(i).displayID;
                zones.insert(c.displays.at(i).displayID, 4 + 2 * (i % 3));
            }
            for (auto style : {DisplayLayoutPreviewStyle::full, DisplayLayoutPreviewStyle::compact}) {
                DisplayLayoutPreviewView view(c.displays, active, zones, true, style);
                // Only the width is set. The height stays the view's own.
                view.resize(760, view.height());
                const QString name = c.name + (style == DisplayLayoutPreviewStyle::full ? QStringLiteral("_full")
                                                                                        : QStringLiteral("_compact"));
                QVERIFY(
                    !testing::renderToPng(&view, QStringLiteral("displaypreviews"), QStringLiteral("layout_") + name)
                         .isEmpty());
            }
            CalibrationDisplayMapView map(c.displays, active);
            map.resize(560, map.height());
            map.show();
            QVERIFY(!testing::renderToPng(&map, QStringLiteral("displaypreviews"), QStringLiteral("map_") + c.name)
                         .isEmpty());
        }

        QWidget strip;
        // The strip is sized for 26 slots 44 apart, 30 high. Each 38 × 26 preview sits 3 into its
        // slot and 2 down.
        strip.resize(26 * 44, 30);
        int x = 0;
        for (const auto &action : allWindowArrangementActions()) {
            // Each preview is a child of strip and is destroyed with it.
            auto *preview = new WindowArrangementPreview(action, &strip);
            preview->move(x + 3, 2);
            x += 44;
        }
        strip.show();
        QVERIFY(!testing::renderToPng(&strip, QStringLiteral("displaypreviews"), QStringLiteral("window_arrangements"))
                     .isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestDisplayPreviews)
#include "tst_displaypreviews.moc"
