/*
 * Checks that ViewAppearance reports a watched view coming on and going off screen through its
 * appeared and disappeared signals, with totals that stay right across window operations. Watched
 * builds a window holding a panel holding the view, and counts each signal. Each data row applies
 * one operation after the window's first show and gives the expected totals. Because the signals
 * come from deferred checks, the tests settle or poll before comparing. Parking a panel while it
 * is hidden suppresses the disappearance, unless the panel is unparked while still hidden.
 */
#include "TestSupport.h"
#include "components/ViewAppearance.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <functional>

using namespace quillmere;

namespace {

// A window holding a panel holding the watched view, as a screen sits in the
// application's window.
struct Watched {
    Watched()
    {
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        panel = new QWidget;
        layout->addWidget(panel);
        auto *inner = new QVBoxLayout(panel);
        view = new QWidget;
        inner->addWidget(view);
        appearance = new ViewAppearance(view);
        // Counts each signal, so the tests compare totals rather than watching single emissions.
        QObject::connect(appearance, &ViewAppearance::appeared, [this] { ++appeared; });
        QObject::connect(appearance, &ViewAppearance::disappeared, [this] { ++disappeared; });
    }
    // The checks are queued: two turns of the event loop settle every one of them.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QWidget window;
    QWidget *panel = nullptr;
    QWidget *view = nullptr;
    ViewAppearance *appearance = nullptr;
    int appeared = 0;
    int disappeared = 0;
};

using Operation = std::function<void(Watched &)>;

} // namespace

// Registers the operation functor as a metatype so QTest can hold it in a data column.
Q_DECLARE_METATYPE(Operation)

class TestViewAppearance : public QObject
{
    Q_OBJECT

private slots:
    void countsAppearancesOfWindowOperations_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("appeared");
        QTest::addColumn<int>("disappeared");

        // Every row starts from the window shown and the view appeared once.
        QTest::newRow("show") << Operation([](Watched &) {}) << 1 << 0;
        // Showing an already visible window, its native window and the view again must not count a
        // second appearance.
        QTest::newRow("show again while visible") << Operation([](Watched &w) {
            w.window.show();
            w.window.windowHandle()->show();
            w.view->show();
        }) << 1 << 0;
        QTest::newRow("raise") << Operation([](Watched &w) { w.window.raise(); }) << 1 << 0;
        QTest::newRow("activate") << Operation([](Watched &w) {
            w.window.activateWindow();
            w.window.windowHandle()->requestActivate();
        }) << 1 << 0;
        // Settles between the two calls so the minimised state is processed; the row expects no
        // disappearance, so minimising does not count as leaving the screen.
        QTest::newRow("minimise and restore") << Operation([](Watched &w) {
            w.window.showMinimized();
            Watched::settle();
            w.window.showNormal();
        }) << 1 << 0;
        // Both the hide and the show fall in one turn, before the deferred check runs, so neither
        // is counted.
        QTest::newRow("flags changed, which hides and shows in one turn") << Operation([](Watched &w) {
            w.window.setWindowFlags(w.window.windowFlags() | Qt::WindowStaysOnTopHint);
            w.window.show();
        }) << 1 << 0;
        // Settles in between so the hide is seen on its own before the show, which gives a second
        // appearance.
        QTest::newRow("hide, then show") << Operation([](Watched &w) {
            w.window.hide();
            Watched::settle();
            QCOMPARE(w.disappeared, 1);
            w.window.show();
        }) << 2 << 1;
        QTest::newRow("close") << Operation([](Watched &w) { w.window.close(); }) << 1 << 1;
        // Hiding an ancestor that sits between the window and the view counts as the view leaving
        // the screen.
        QTest::newRow("an ancestor hidden") << Operation([](Watched &w) { w.panel->hide(); }) << 1 << 1;
        // The panel is parked before it is hidden and unparked only after it is shown again, so
        // the view's hidden spell is not counted.
        QTest::newRow("parked while hidden, then back") << Operation([](Watched &w) {
            ViewAppearance::setParked(w.panel, true);
            w.panel->hide();
            Watched::settle();
            w.panel->show();
            ViewAppearance::setParked(w.panel, false);
        }) << 1 << 0;
        // Unparking while the panel is still hidden lets the hide count, so one disappearance is
        // reported.
        QTest::newRow("unparked while still hidden") << Operation([](Watched &w) {
            ViewAppearance::setParked(w.panel, true);
            w.panel->hide();
            Watched::settle();
            ViewAppearance::setParked(w.panel, false);
        }) << 1 << 1;
        // Closing the window still counts as a disappearance, even while the panel is parked.
        QTest::newRow("window closed while parked") << Operation([](Watched &w) {
            ViewAppearance::setParked(w.panel, true);
            w.panel->hide();
            w.window.close();
        }) << 1 << 1;
    }
    void countsAppearancesOfWindowOperations()
    {
        QFETCH(Operation, operation);
        QFETCH(int, appeared);
        QFETCH(int, disappeared);

        Watched watched;
        watched.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&watched.window));
        // Every row starts from this baseline: one appearance and the view on screen.
        QTRY_COMPARE(watched.appeared, 1);
        QVERIFY(watched.appearance->isOnScreen());

        operation(watched);
        Watched::settle();
        QCOMPARE(watched.appeared, appeared);
        QCOMPARE(watched.disappeared, disappeared);
        // The view is on screen exactly when appearances outnumber disappearances, for example 2
        // over 1 after a hide and a show.
        QCOMPARE(watched.appearance->isOnScreen(), appeared > disappeared);
    }

    // The appeared signal must not fire from within show() itself, only from a later turn of the
    // event loop.
    void neverRunsInsideTheShow()
    {
        Watched watched;
        watched.window.show();
        // Still inside the turn that showed the window.
        QCOMPARE(watched.appeared, 0);
        QTRY_COMPARE(watched.appeared, 1);
    }

    // A ViewAppearance attached to a widget created in an already shown parent waits for that
    // widget's own show.
    void aViewAddedToAShownWindowAppearsWhenShown()
    {
        Watched watched;
        watched.window.show();
        QTRY_COMPARE(watched.appeared, 1);
        auto *late = new QWidget(watched.panel);
        int lateAppeared = 0;
        connect(new ViewAppearance(late), &ViewAppearance::appeared, [&] { ++lateAppeared; });
        Watched::settle();
        // Made in a visible parent, a widget stays hidden until it is shown.
        QCOMPARE(lateAppeared, 0);
        late->show();
        QTRY_COMPARE(lateAppeared, 1);
        // Deleting the watched widget must leave its count at one after settling.
        delete late;
        Watched::settle();
        QCOMPARE(lateAppeared, 1);
    }
};

QUILLMERE_TEST_MAIN(TestViewAppearance)
#include "tst_viewappearance.moc"
