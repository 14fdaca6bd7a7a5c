/*
 * Exercises PermissionMiniCardView, a clickable card with an icon, a title, a reason and a state
 * badge, across the four PermissionState values. The anonymous Fixture builds each card in a shown
 * window and counts its two signals, accessRequested and openSettingsRequested. The slots then
 * drive the card by mouse and key and read back its badge style, enabled and actionable flags,
 * hover and press state, fill colour, child views and text fitting. initTestCase installs the
 * application filters once before any slot runs, and the Return and Enter keyboard rows depend on
 * them.
 */
#include "TestSupport.h"
#include "components/ApplicationFilters.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/PermissionMiniCardView.h"
#include "components/SettingsIconView.h"

#include <QAccessible>
#include <QVBoxLayout>

using namespace quillmere;

// Registers the enum so it can serve as a QTest data column and be read back by QFETCH.
Q_DECLARE_METATYPE(quillmere::PermissionState)

namespace {

// A card in a shown window, with counters for its two actions.
struct Fixture {
    // The defaults build a microphone card. The 380-wide window minus 10 pt margins on each side
    // leaves the card 360 wide, as layout() expects.
    explicit Fixture(PermissionState state, const QString &icon = QStringLiteral("mic.fill"),
                     const QString &title = QStringLiteral("Microphone"),
                     const QString &reason = QStringLiteral("Hear what you dictate."), int width = 380)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        card = new PermissionMiniCardView(icon, tokens::textPrimary(), title, reason, state);
        // The lambdas reach the counters through the captured this, with the card as connection
        // context. The layout hands the card to the window, which owns it.
        QObject::connect(card, &PermissionMiniCardView::accessRequested, card, [this] { ++requests; });
        QObject::connect(card, &PermissionMiniCardView::openSettingsRequested, card, [this] { ++settingsOpened; });
        layout->addWidget(card);
        // The stretch keeps the card at its own height at the top of the 200 pt window. That
        // leaves empty room below it for the mouse to move into.
        layout->addStretch(1);
        window.resize(width, 200);
        window.show();
    }
    QWidget window;
    PermissionMiniCardView *card = nullptr;
    int requests = 0;
    int settingsOpened = 0;
};

} // namespace

class TestPermissionMiniCard : public QObject
{
    Q_OBJECT

private slots:
    // Return acts as Space on buttons through the filter main installs.
    void initTestCase() { quillmere::applicationfilters::install(); }
    void badges_data()
    {
        QTest::addColumn<PermissionState>("state");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("stroke");
        QTest::addColumn<int>("minimumWidth");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("granted") << PermissionState::granted << "checkmark.circle.fill"
                                 << "Granted" << tokens::successGreen()
                                 << tokens::withOpacity(tokens::successGreen(), 0.12)
                                 << tokens::withOpacity(tokens::successGreen(), 0.35) << 72 << false;
        // notDetermined and denied share one look and have no symbol; only the text and the
        // minimum width tell them apart.
        QTest::newRow("notDetermined") << PermissionState::notDetermined << QString() << "Allow"
                                       << tokens::appBackground() << tokens::whiteWithOpacity(0.92)
                                       << tokens::whiteWithOpacity(0.72) << 62 << true;
        QTest::newRow("denied") << PermissionState::denied << QString() << "Open Settings" << tokens::appBackground()
                                << tokens::whiteWithOpacity(0.92) << tokens::whiteWithOpacity(0.72) << 82 << true;
        // restricted gets a muted look like granted and, like granted, leaves the card disabled.
        QTest::newRow("restricted") << PermissionState::restricted << QString() << "Unavailable"
                                    << tokens::textTertiary() << tokens::surfaceRaised()
                                    << tokens::withOpacity(tokens::controlBorder(), 0.7) << 78 << false;
    }

    // Each state's badge, and its width never below the state's minimum; only the two
    // actionable states leave the card enabled.
    void badges()
    {
        QFETCH(PermissionState, state);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        QFETCH(QColor, foreground);
        QFETCH(QColor, fill);
        QFETCH(QColor, stroke);
        QFETCH(int, minimumWidth);
        QFETCH(bool, enabled);
        // badgeStyle is read as a static table first; the second half checks that a live card
        // applies it.
        const auto badge = PermissionMiniCardView::badgeStyle(state);
        QCOMPARE(badge.symbol, symbol);
        QCOMPARE(badge.text, text);
        QCOMPARE(badge.foreground, foreground);
        QCOMPARE(badge.fill, fill);
        QCOMPARE(badge.stroke, stroke);
        QCOMPARE(badge.minimumWidth, minimumWidth);

        Fixture f(state);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.card->isEnabled(), enabled);
        QCOMPARE(f.card->isActionable(), enabled);
        // The badge may grow past its state's minimum but never falls below it.
        QVERIFY(f.card->badgeView()->width() >= minimumWidth);
        QCOMPARE(f.card->badgeView()->accessibleName(), text);
        // The card's accessible description begins with the badge text, so a screen reader hears
        // the state first.
        QVERIFY(f.card->accessibleDescription().startsWith(text));
    }

    void clicks_data()
    {
        QTest::addColumn<PermissionState>("state");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("settingsOpened");
        QTest::newRow("notDetermined asks") << PermissionState::notDetermined << 1 << 0;
        QTest::newRow("denied opens settings") << PermissionState::denied << 0 << 1;
        QTest::newRow("granted is inert") << PermissionState::granted << 0 << 0;
        QTest::newRow("restricted is inert") << PermissionState::restricted << 0 << 0;
    }

    void clicks()
    {
        QFETCH(PermissionState, state);
        QFETCH(int, requests);
        QFETCH(int, settingsOpened);
        Fixture f(state);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // A click in the card's centre must fire exactly the action the row expects and nothing
        // else.
        QTest::mouseClick(f.card, Qt::LeftButton, Qt::NoModifier, f.card->rect().center());
        QCOMPARE(f.requests, requests);
        QCOMPARE(f.settingsOpened, settingsOpened);
        // A click on the badge is a click on the card.
        const QPoint onBadge = f.card->badgeView()->geometry().center();
        QTest::mouseClick(f.card, Qt::LeftButton, Qt::NoModifier, onBadge);
        QCOMPARE(f.requests, 2 * requests);
        QCOMPARE(f.settingsOpened, 2 * settingsOpened);
    }

    // The very corner lies outside the rounded shape and does not click.
    void cornerIsOutsideTheCard()
    {
        Fixture f(PermissionState::notDetermined);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // (1, 1) lies in the rounded-off corner, so the press does not even mark the card pressed
        // and the release emits nothing.
        QTest::mousePress(f.card, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        QVERIFY(!f.card->isPressed());
        QTest::mouseRelease(f.card, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        QCOMPARE(f.requests, 0);
        // Midway along the top edge, one point down, lies inside the shape, so the rounding trims
        // only the corners.
        QTest::mouseClick(f.card, Qt::LeftButton, Qt::NoModifier, QPoint(f.card->width() / 2, 1));
        QCOMPARE(f.requests, 1);
    }

    void keyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        // Return and Enter reach the card as Space only through the filter that initTestCase
        // installed.
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }

    void keyboard()
    {
        QFETCH(int, key);
        Fixture f(PermissionState::denied, QStringLiteral("accessibility"), QStringLiteral("Accessibility"));
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.card->setFocus();
        QVERIFY(f.card->hasFocus());
        QTest::keyClick(f.card, Qt::Key(key));
        // QTRY_COMPARE keeps polling the counter until it reaches 1 or the timeout ends. A denied
        // card must open settings and never request access.
        QTRY_COMPARE(f.settingsOpened, 1);
        QCOMPARE(f.requests, 0);
        // StrongFocus lets the card take focus both by Tab and by click.
        QCOMPARE(f.card->focusPolicy(), Qt::StrongFocus);
    }

    // Hover and press lift the fill only on an actionable card, and drop it again.
    void hoverAndPress_data()
    {
        QTest::addColumn<PermissionState>("state");
        QTest::addColumn<bool>("lifts");
        QTest::newRow("notDetermined") << PermissionState::notDetermined << true;
        QTest::newRow("denied") << PermissionState::denied << true;
        QTest::newRow("granted") << PermissionState::granted << false;
        QTest::newRow("restricted") << PermissionState::restricted << false;
    }

    void hoverAndPress()
    {
        QFETCH(PermissionState, state);
        QFETCH(bool, lifts);
        Fixture f(state);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // This is the expected fill while hovered or pressed: raised on an actionable card, the
        // plain surface on an inert one.
        const QColor raised = lifts ? tokens::surfaceRaised() : tokens::surface();
        QCOMPARE(f.card->fillColor(), tokens::surface());

        QTest::mouseMove(f.card, f.card->rect().center());
        // The test waits for hover only when hover is expected; an inert card never reports it, so
        // waiting would just time out.
        if (lifts)
            QTRY_VERIFY(f.card->isHovered());
        QCOMPARE(f.card->isHovered(), lifts);
        QCOMPARE(f.card->fillColor(), raised);
        // (2, 190) lies in the window's left margin below the card, where the stretch leaves empty
        // room. The hover must clear and the fill return to the surface.
        QTest::mouseMove(&f.window, QPoint(2, 190));
        QTRY_VERIFY(!f.card->isHovered());
        QCOMPARE(f.card->fillColor(), tokens::surface());

        QTest::mousePress(f.card, Qt::LeftButton, Qt::NoModifier, f.card->rect().center());
        // A press marks only an actionable card as pressed, and only that card shows the raised
        // fill.
        QCOMPARE(f.card->isPressed(), lifts);
        QCOMPARE(f.card->fillColor(), raised);
        QTest::mouseRelease(f.card, Qt::LeftButton, Qt::NoModifier, f.card->rect().center());
        // Release clears the pressed flag in every state.
        QVERIFY(!f.card->isPressed());
    }

    void pressByKeyboard()
    {
        Fixture f(PermissionState::notDetermined);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.card->setFocus();
        // A Space press alone marks the card pressed and raises the fill. The request fires on
        // release, exactly once.
        QTest::keyPress(f.card, Qt::Key_Space);
        QVERIFY(f.card->isPressed());
        QCOMPARE(f.card->fillColor(), tokens::surfaceRaised());
        QTest::keyRelease(f.card, Qt::Key_Space);
        QVERIFY(!f.card->isPressed());
        QCOMPARE(f.requests, 1);
    }

    // A new state changes the badge, the action and whether the card is enabled, and
    // drops a hover that the state no longer allows.
    void stateChanges()
    {
        Fixture f(PermissionState::notDetermined);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTest::mouseMove(f.card, f.card->rect().center());
        QTRY_VERIFY(f.card->isHovered());

        // Moving to granted while hovered disables the card and clears the hover, so the fill
        // falls back to the surface and a click emits nothing.
        f.card->setState(PermissionState::granted);
        QVERIFY(!f.card->isEnabled());
        QVERIFY(!f.card->isHovered());
        QCOMPARE(f.card->fillColor(), tokens::surface());
        QCOMPARE(f.card->badgeView()->accessibleName(), QStringLiteral("Granted"));
        QTest::mouseClick(f.card, Qt::LeftButton, Qt::NoModifier, f.card->rect().center());
        QCOMPARE(f.requests + f.settingsOpened, 0);

        // denied re-enables the card and switches its action to opening settings.
        f.card->setState(PermissionState::denied);
        QVERIFY(f.card->isEnabled());
        QCOMPARE(f.card->badgeView()->accessibleName(), QStringLiteral("Open Settings"));
        QTest::mouseClick(f.card, Qt::LeftButton, Qt::NoModifier, f.card->rect().center());
        QCOMPARE(f.settingsOpened, 1);
        QCOMPARE(f.requests, 0);
    }

    void iconSizes_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<qreal>("size");
        // Only the accessibility glyph is drawn larger, at 20.5; the other rows, including
        // keyboard, get 19.
        QTest::newRow("accessibility") << "accessibility" << 20.5;
        QTest::newRow("mic.fill") << "mic.fill" << 19.0;
        QTest::newRow("camera.fill") << "camera.fill" << 19.0;
        QTest::newRow("other") << "keyboard" << 19.0;
    }

    void iconSizes()
    {
        QFETCH(QString, icon);
        QFETCH(qreal, size);
        // The test skips the window wait because it reads only the icon view's stored properties.
        Fixture f(PermissionState::notDetermined, icon);
        QCOMPARE(f.card->iconView()->iconSize(), size);
        QCOMPARE(f.card->iconView()->style(), SettingsIconStyle::glyph);
        QCOMPARE(f.card->iconView()->systemName(), icon);
    }

    void layout()
    {
        Fixture f(PermissionState::notDetermined);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QVERIFY(f.card->height() >= 68);
        // The card fills the 380-wide window minus its 10 pt margins on each side.
        QCOMPARE(f.card->width(), 360);
        QCOMPARE(f.card->titleView()->textFont(), tokens::rowLabelFont());
        QCOMPARE(f.card->titleView()->color(), tokens::textPrimary());
        QCOMPARE(f.card->reasonView()->textFont(), tokens::rowDetailFont());
        QCOMPARE(f.card->reasonView()->color(), tokens::textSecondary());
        // Icon 7 pt in; texts 9 + 1 pt after it; badge 7 pt from the trailing edge.
        QCOMPARE(f.card->iconView()->geometry().left(), 7);
        // Title left = icon inset 7 + the 19 pt mic icon + 9 + 1 = 36.
        QCOMPARE(f.card->titleView()->geometry().left(), 7 + 19 + 9 + 1);
        // QRect::right() is left + width − 1, hence the extra 1 subtracted from width − 7.
        QCOMPARE(f.card->badgeView()->geometry().right(), f.card->width() - 7 - 1);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.card);
        // The card's accessible name is its title alone; the badge text goes into the description.
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Microphone"));
    }

    // A long title stays on one line after shrinking to 92 %; a long reason keeps two
    // lines after shrinking to 94 %, the second cut.
    void longTexts()
    {
        const QString title = QStringLiteral("Camera and every other capture device attached to this computer");
        const QString reason = QStringLiteral("A long reason that keeps going well past the two lines the card has "
                                              "room for, so it shrinks a little and is then cut at the end.");
        // A 360 window gives a 340 card, narrow enough that both texts must shrink.
        Fixture f(PermissionState::notDetermined, QStringLiteral("camera.fill"), title, reason, 360);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.card->titleView()->displayedLines().size(), 1);
        // The shrink factors are compared exactly, so the fitting must reach exactly these scales
        // for this width and text.
        QCOMPARE(f.card->titleView()->fittedScale(), 0.92);
        QCOMPARE(f.card->reasonView()->displayedLines().size(), 2);
        QCOMPARE(f.card->reasonView()->fittedScale(), 0.94);
        // U+2026 is the horizontal ellipsis that marks where the second line is cut.
        QVERIFY(f.card->reasonView()->displayedLines().last().endsWith(QChar(0x2026)));
        // The reason gets the height of both lines.
        QVERIFY(f.card->reasonView()->height() >= f.card->reasonView()->heightForWidth(f.card->reasonView()->width()));
        // The badge keeps its notDetermined minimum of 62 even when the long texts crowd it.
        QVERIFY(f.card->badgeView()->width() >= 62);
    }
};

QUILLMERE_TEST_MAIN(TestPermissionMiniCard)
#include "tst_permissionminicard.moc"
