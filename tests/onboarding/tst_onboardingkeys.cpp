/*
 * Checks that keyboard keys on onboarding cards send the same signal a click of their button
 * sends, and that a small button's focus ring keeps clear of its text. Each data row carries a
 * CardMaker that builds one view into a Card, records the control the key goes to, and spies on
 * the signal that control's click emits. The key test gives that control focus, sends one key and
 * compares the spy's count with the row. The ring test grabs the Back button's pixels with and
 * without focus and sorts them into text ink and blue ring pixels before measuring their distance.
 * initTestCase installs the application filters before any test runs.
 */
#include "TestSupport.h"
#include "calibration/CalibrationFailureStateView.h"
#include "components/ApplicationFilters.h"
#include "components/FocusRing.h"
#include "components/PrimaryButton.h"
#include "components/SettingsSwitch.h"
#include "onboarding/AnalyticsOptInPromptView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <functional>
#include <limits>

using namespace quillmere;

namespace {

// A card in a shown, active window, with the control the keys go to and the signal a
// click of the card's button sends.
struct Card {
    // Top-level window the card lives in; the layout created on it in show() takes the view as a
    // child, so the view is destroyed with the Card.
    QWidget window;
    // Set by show(); the widget that keys and focus go to, not necessarily the view itself.
    QWidget *control = nullptr;
    // Created in show() on the view, so it counts emissions from the card's own signal; null until
    // show() runs.
    std::unique_ptr<QSignalSpy> pressed;

    // The spy is made before the window is shown, so an emission caused while showing is counted.
    // The window is made active and waited for because a widget in an inactive window does not
    // report hasFocus() and gets no key events.
    template<typename View, typename Signal>
    void show(View *view, QWidget *focusedControl, Signal signal)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        control = focusedControl;
        pressed = std::make_unique<QSignalSpy>(view, signal);
        window.resize(560, 620);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

using CardMaker = std::function<void(Card &)>;

// onSwitch picks the focused control: the analytics switch, or Done. The view gets two
// getter/setter pairs whose getters return false and true and whose setters drop their value, so
// the card shows fixed values.
CardMaker analyticsPrompt(bool onSwitch)
{
    return [onSwitch](Card &card) {
        auto *prompt =
            new AnalyticsOptInPromptView({[] { return false; }, [](bool) {}}, {[] { return true; }, [](bool) {}}, true);
        // The cast gives both arms of the conditional one type, since the switch and the Done
        // button differ in static type.
        card.show(prompt, onSwitch ? static_cast<QWidget *>(prompt->analyticsSwitch()) : prompt->doneButton(),
                  &AnalyticsOptInPromptView::continueRequested);
    };
}

// back picks Back with backRequested, otherwise Retry with retryRequested, so each row spies on
// the signal of the button it focuses.
CardMaker calibrationFailure(bool back)
{
    return [back](Card &card) {
        auto *failure = new CalibrationFailureStateView(QStringLiteral("camera could not be opened"));
        if (back)
            card.show(failure, failure->backButton(), &CalibrationFailureStateView::backRequested);
        else
            card.show(failure, failure->retryButton(), &CalibrationFailureStateView::retryRequested);
    };
}

// The pixels of `area` in the window.
QImage shown(QWidget *window, const QRect &area)
{
    // Both grabs are converted to one format, so a pixel compared between them differs only when
    // the drawing differs.
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// These types must be registered for QTest::addColumn and QFETCH to carry them in the data table.
Q_DECLARE_METATYPE(CardMaker)
Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestOnboardingKeys : public QObject
{
    Q_OBJECT

private slots:
    // Return acts as Space on buttons through the filter main installs.
    void initTestCase() { quillmere::applicationfilters::install(); }
    // Every row names a card, a key with its modifiers and how many times the card's signal must
    // fire. Space on the analytics switch is expected to send continueRequested zero times, while
    // Return on the switch still sends it once.
    void keysPressWhatAClickPresses_data()
    {
        QTest::addColumn<CardMaker>("make");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("presses");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        // The analytics card's Done is its default button: Return and Enter press it from
        // anywhere in the card, Space on Done itself.
        QTest::newRow("Done, Return") << analyticsPrompt(false) << Qt::Key_Return << none << 1;
        QTest::newRow("Done, keypad Enter")
            << analyticsPrompt(false) << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
        QTest::newRow("Done, Space") << analyticsPrompt(false) << Qt::Key_Space << none << 1;
        QTest::newRow("switch, Return") << analyticsPrompt(true) << Qt::Key_Return << none << 1;
        QTest::newRow("switch, Space") << analyticsPrompt(true) << Qt::Key_Space << none << 0;
        QTest::newRow("calibration Back, Space") << calibrationFailure(true) << Qt::Key_Space << none << 1;
        // Return does on a focused button what Space does, Qt's push button too.
        QTest::newRow("calibration Back, Return") << calibrationFailure(true) << Qt::Key_Return << none << 1;
        QTest::newRow("calibration Back, keypad Enter")
            << calibrationFailure(true) << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
        QTest::newRow("calibration retry, Return") << calibrationFailure(false) << Qt::Key_Return << none << 1;
        QTest::newRow("calibration retry, Space") << calibrationFailure(false) << Qt::Key_Space << none << 1;
    }

    // The card's signal is counted after one key click on its focused control; QTRY_COMPARE keeps
    // checking for a while, so a signal emitted from a later event-loop turn still counts.
    void keysPressWhatAClickPresses()
    {
        QFETCH(CardMaker, make);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, presses);
        Card card;
        make(card);
        // Focus is given with the reason Tab would give.
        card.control->setFocus(Qt::TabFocusReason);
        // Fails if the window did not become active, because focus then does not reach the
        // control.
        QVERIFY(card.control->hasFocus());
        QTest::keyClick(card.control, key, modifiers);
        QTRY_COMPARE(card.pressed->size(), presses);
    }

    // A small text button draws its ring clear of its text: every pixel of the ring keeps
    // a gap to every pixel of the word.
    void smallButtonsRingClearOfTheirText()
    {
        Card card;
        calibrationFailure(true)(card);
        QWidget *back = card.control;
        // Retry is focused first so that a real Tab press moves focus on to Back, as a keyboard
        // user would. This relies on Back's parent being the calibration view, and on Back
        // following Retry in the tab order, which is checked right after.
        QWidget *before = static_cast<CalibrationFailureStateView *>(back->parentWidget())->retryButton();
        before->setFocus(Qt::OtherFocusReason);
        // Back's rectangle in window coordinates, so both grabs cover the same pixels.
        const QRect area(back->mapTo(&card.window, QPoint(0, 0)), back->size());
        // Grabbed while Retry holds focus, so no ring is drawn around Back.
        const QImage plain = shown(&card.window, area);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(back->hasFocus());
        QVERIFY(focusring::isVisible(back));
        const QImage ringed = shown(&card.window, area);

        // The top-left pixel of the unfocused grab is taken as the background; any other colour
        // there counts as text ink.
        const QRgb background = plain.pixel(0, 0);
        QList<QPoint> ink;
        QList<QPoint> ring;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixel(x, y) != background)
                    ink << QPoint(x, y);
                // The ring's accent blue; the text may be drawn a shade apart when focused.
                const QRgb now = ringed.pixel(x, y);
                // A ring pixel changed between the grabs and is clearly blue: for example (40,
                // 110, 230) counts, since 230 − 40 = 190 ≥ 40, while a grey (128, 128, 128) gives
                // 0 and is left out.
                if (now != plain.pixel(x, y) && qBlue(now) - qRed(now) >= 40)
                    ring << QPoint(x, y);
            }
        }
        QVERIFY2(ink.size() > 10, "the button shows no text");
        // The ring needs more pixels than the button's perimeter; for a 100×30 button that is more
        // than 260.
        QVERIFY2(ring.size() > 2 * (area.width() + area.height()), "no ring around the button");
        // gap is the smallest Chebyshev distance (the larger of the x and y differences) over
        // every ring/ink pair; ring (5, 5) and ink (7, 9) give max(2, 4) = 4.
        int gap = std::numeric_limits<int>::max();
        for (const QPoint &r : std::as_const(ring)) {
            for (const QPoint &i : std::as_const(ink))
                gap = std::min(gap, std::max(std::abs(r.x() - i.x()), std::abs(r.y() - i.y())));
        }
        // A gap of at least 3 pixels means no ring pixel lies within two pixels of the text in
        // either direction.
        QVERIFY2(gap >= 3, qPrintable(QStringLiteral("the ring comes within %1 px of the text of a %2x%3 button")
                                          .arg(gap)
                                          .arg(area.width())
                                          .arg(area.height())));
    }
};

QUILLMERE_TEST_MAIN(TestOnboardingKeys)
#include "tst_onboardingkeys.moc"
