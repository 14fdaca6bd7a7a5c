/*
 * Each slot builds a Stage of a fixed width and fills its vertical layout with controls and
 * captions. It then shows the window, waits until it is exposed, and afterwards puts chosen
 * controls into hover, press or focus states through events or setters. Last, it calls save, which
 * paints the whole window into a PNG. The only checks are that the window was exposed, that a
 * driven state took hold where one is verified, and that the file was written. Widgets become
 * children of the Stage's window through its layouts, so the window's deletion at the end of each
 * slot deletes them too.
 */
#include "TestSupport.h"
#include "components/DesignTokens.h"
#include "components/LogoView.h"
#include "components/OutlinedButton.h"
#include "components/PermissionMiniCardView.h"
#include "components/PrimaryButton.h"
#include "components/SectionHeaderView.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsIconView.h"
#include "components/SettingsRowView.h"
#include "components/SettingsSidebarRowView.h"
#include "components/SettingsSwitch.h"
#include "platform/SystemSymbols.h"
#include "services/SettingsPages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace quillmere;

// Renders every shared control in each of its states into PNG files under the build
// folder (test-output/components), at scale 2, on the application's background, for a
// person to look at. Nothing here is compared with stored pixels.
class TestComponentRenders : public QObject
{
    Q_OBJECT

private:
    // A window on appBackground around `content`, shown so that hover and press can be
    // driven with real events before rendering.
    struct Stage {
        // Owns the window; when the Stage goes out of scope at the end of a slot, the window and
        // everything laid into it are destroyed.
        std::unique_ptr<QWidget> window;
        // Installed on the window, which owns it; the raw pointer is kept only so slots can add
        // rows.
        QVBoxLayout *layout;
    };

    // Only the width is fixed here; the height comes from the content when save calls adjustSize.
    // Setting the token palette on the window and turning on autoFillBackground makes it paint the
    // Window role, and children inherit token colours rather than the desktop's. Margins of 16 and
    // spacing of 12 give every sheet the same padding.
    static Stage stage(int width)
    {
        Stage s;
        s.window = std::make_unique<QWidget>();
        s.window->setAutoFillBackground(true);
        s.window->setPalette(tokens::applicationPalette());
        s.window->setFixedWidth(width);
        s.layout = new QVBoxLayout(s.window.get());
        s.layout->setContentsMargins(16, 16, 16, 16);
        s.layout->setSpacing(12);
        return s;
    }

    // Returns the written path, or an empty string when the image cannot be saved, which each slot
    // turns into a failure with QVERIFY. Example: a window that adjusts to 420×300 becomes an
    // 840×600 image, and its device pixel ratio of 2 lets render paint in logical coordinates at
    // double density.
    static QString save(QWidget *window, const QString &name)
    {
        window->adjustSize();
        const qreal scale = 2.0;
        QImage image(window->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // A freshly constructed QImage holds uninitialised data, so the fill gives a defined
        // background under any area that render leaves untouched.
        image.fill(tokens::appBackground());
        window->render(&image);
        // The name is used as given, so each slot must pass its own name or it overwrites another
        // sheet.
        const QString path =
            testing::outputDirectory(QStringLiteral("components")) + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!image.save(path))
            return QString();
        return path;
    }

    // The label has no parent until a layout adopts it; its tertiary text colour sets the notes
    // visibly apart from the controls they describe.
    static QLabel *caption(const QString &text)
    {
        auto *label = new QLabel(text);
        label->setFont(tokens::captionFont());
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, tokens::textTertiary());
        label->setPalette(p);
        return label;
    }

private slots:
    // Covers ten primary and outlined buttons in idle, hovered, pressed, focused and disabled
    // states, plus one outlined button with an icon. States are applied only after the window is
    // exposed, because hover needs a mapped widget under a real mouse move.
    void buttons()
    {
        Stage s = stage(420);
        struct Case {
            QString caption;
            bool outlined;
            bool enabled;
            int interaction; // 0 none, 1 hover, 2 press, 3 focus
        };
        const QList<Case> cases = {
            {QStringLiteral("primary, enabled"), false, true, 0},
            {QStringLiteral("primary, hovered"), false, true, 1},
            {QStringLiteral("primary, pressed"), false, true, 2},
            {QStringLiteral("primary, keyboard focus"), false, true, 3},
            {QStringLiteral("primary, disabled"), false, false, 0},
            {QStringLiteral("outlined"), true, true, 0},
            {QStringLiteral("outlined, hovered"), true, true, 1},
            {QStringLiteral("outlined, pressed"), true, true, 2},
            {QStringLiteral("outlined, keyboard focus"), true, true, 3},
            {QStringLiteral("outlined, disabled by the caller"), true, false, 0},
        };
        // Pairs each button with its case's interaction so the states can be applied after the
        // window is shown.
        QList<QPair<StyledButton *, int>> drive;
        for (const Case &c : cases) {
            auto *row = new QHBoxLayout;
            // The two branches create different types, so the outlined one is cast up to
            // StyledButton to give the conditional expression a single pointer type.
            StyledButton *button =
                c.outlined ? static_cast<StyledButton *>(new OutlinedButton(QStringLiteral("Save Local Copy")))
                           : new PrimaryButton(QStringLiteral("Try calibration again"), 28);
            button->setEnabled(c.enabled);
            row->addWidget(button);
            row->addSpacing(12);
            // Stretch 1 gives the caption the spare width, so each button keeps its own size hint.
            row->addWidget(caption(c.caption), 1);
            s.layout->addLayout(row);
            drive << qMakePair(button, c.interaction);
        }
        auto *iconRow = new QHBoxLayout;
        auto *add = new OutlinedButton(platform::SystemSymbols::icon(QStringLiteral("keyboard"), tokens::textPrimary()),
                                       QStringLiteral("Add word"));
        iconRow->addWidget(add);
        iconRow->addSpacing(12);
        iconRow->addWidget(caption(QStringLiteral("outlined, text with icon")), 1);
        s.layout->addLayout(iconRow);
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Hover is driven with a real mouse move to the button's centre, in a pass before press
        // and focus are applied.
        for (auto [button, interaction] : drive) {
            if (interaction == 1)
                QTest::mouseMove(button, button->rect().center());
        }
        for (auto [button, interaction] : drive) {
            // setDown holds the down look without a following release, unlike a click, so the
            // pressed state is still there when save renders.
            if (interaction == 2)
                button->setDown(true);
            // TabFocusReason marks this as keyboard focus, the case the captions call keyboard
            // focus.
            if (interaction == 3)
                button->setFocus(Qt::TabFocusReason);
        }
        QVERIFY(!save(s.window.get(), QStringLiteral("buttons")).isEmpty());
    }

    // Wraps three kinds of content in settingsCardSurface: padded text, a solid child with no
    // margins, and two stacked rows with switches.
    void cards()
    {
        Stage s = stage(420);
        auto *plain = new QWidget;
        auto *plainLayout = new QVBoxLayout(plain);
        plainLayout->setContentsMargins(14, 12, 14, 12);
        plainLayout->addWidget(new QLabel(QStringLiteral("Card with padded content")));
        s.layout->addWidget(caption(QStringLiteral("settings card surface")));
        s.layout->addWidget(settingsCardSurface(plain));

        // A bright child drawn edge to edge must follow the card's 8 pt curve.
        auto *edgeToEdge = new QWidget;
        // With autoFillBackground and an accentBlue Window role, the child paints a solid
        // rectangle, so any corner the card fails to clip shows up as square blue.
        edgeToEdge->setAutoFillBackground(true);
        QPalette p = edgeToEdge->palette();
        p.setColor(QPalette::Window, tokens::accentBlue());
        edgeToEdge->setPalette(p);
        // The child has no layout or content to give it a height, so the fixed 40 keeps it
        // visible.
        edgeToEdge->setFixedHeight(40);
        s.layout->addWidget(caption(QStringLiteral("edge-to-edge child, clipped along the corners")));
        s.layout->addWidget(settingsCardSurface(edgeToEdge));

        // Zero margins and spacing let the two rows sit flush against the card's edges and each
        // other.
        auto *rows = new QWidget;
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        // The first row passes std::nullopt for the detail text and the second passes a sentence,
        // so the sheet shows a row with and without a detail line.
        rowsLayout->addWidget(new SettingsRowView(QStringLiteral("power"), QStringLiteral("Open at login"),
                                                  std::nullopt, tokens::textSecondary(),
                                                  new SettingsSwitch(QStringLiteral("Open at login"), true)));
        rowsLayout->addWidget(new SettingsRowView(QStringLiteral("chart.bar"), QStringLiteral("Share analytics"),
                                                  QStringLiteral("Anonymous usage events help us fix what breaks."),
                                                  tokens::textSecondary(),
                                                  new SettingsSwitch(QStringLiteral("Share analytics"), false)));
        s.layout->addWidget(caption(QStringLiteral("rows on a card")));
        s.layout->addWidget(settingsCardSurface(rows));
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(!save(s.window.get(), QStringLiteral("cards")).isEmpty());
    }

    // Shows section headers in their one- and two-argument forms, rows with a plain label and with
    // a switch as the trailing control, and five switches in off, on, focused, pressed and
    // disabled states.
    void headersRowsAndSwitches()
    {
        Stage s = stage(600);
        s.layout->addWidget(new SectionHeaderView(QStringLiteral("Help & Support")));
        s.layout->addWidget(
            new SectionHeaderView(QStringLiteral("Post-transcription Cleanup"), QStringLiteral("Experimental")));
        s.layout->addWidget(new SettingsRowView(QStringLiteral("memorychip.fill"), QStringLiteral("Keep models ready"),
                                                std::nullopt, tokens::textSecondary(),
                                                new QLabel(QStringLiteral("menu"))));
        // This row passes successGreen where the other rows pass textSecondary, so its fourth
        // argument varies on this sheet.
        s.layout->addWidget(new SettingsRowView(QStringLiteral("power"), QStringLiteral("Open at login"),
                                                QStringLiteral("Start Quillmere when you log in."),
                                                tokens::successGreen(),
                                                new SettingsSwitch(QStringLiteral("Open at login"), true)));
        auto *switches = new QHBoxLayout;
        auto *off = new SettingsSwitch(QStringLiteral("off"), false);
        auto *on = new SettingsSwitch(QStringLiteral("on"), true);
        auto *focused = new SettingsSwitch(QStringLiteral("focused"), true);
        auto *pressed = new SettingsSwitch(QStringLiteral("pressed"), false);
        // The disabled switch is constructed on, so the sheet shows the disabled look of an on
        // switch.
        auto *disabled = new SettingsSwitch(QStringLiteral("disabled"), true);
        disabled->setEnabled(false);
        // Each caption reads the switch's own label(), so the note under a switch always matches
        // the string it was built with.
        for (auto *w : {off, on, focused, pressed, disabled}) {
            switches->addWidget(w);
            switches->addWidget(caption(w->label()));
            switches->addSpacing(8);
        }
        // The trailing stretch keeps the switches packed to the left rather than spread across the
        // 600-wide row.
        switches->addStretch(1);
        s.layout->addLayout(switches);
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Focus and press are applied only after exposure, for the same reason as in buttons.
        focused->setFocus(Qt::TabFocusReason);
        pressed->setDown(true);
        QVERIFY(!save(s.window.get(), QStringLiteral("headers_rows_switches")).isEmpty());
    }

    // Expanded entries (home selected), a narrow sidebar whose long label shrinks and is
    // cut, compact entries, and a focused entry; on the sidebar panel's fill.
    void sidebarRows()
    {
        Stage s = stage(560);
        auto *columns = new QHBoxLayout;
        columns->setSpacing(24);
        // Builds one panel on subtleFill at the given width, with a SettingsSidebarRowView for
        // each page from allSettingsPages. The entry equal to selected is marked, and a false
        // showsLabel gives compact entries. The panel goes in a column above its caption, and the
        // rows are returned in page order so a caller can reach one by index.
        auto column = [&](int width, bool showsLabel, SettingsPage selected, const QString &note) {
            auto *panel = new QWidget;
            panel->setAutoFillBackground(true);
            QPalette p = panel->palette();
            p.setColor(QPalette::Window, tokens::subtleFill());
            panel->setPalette(p);
            panel->setFixedWidth(width);
            auto *layout = new QVBoxLayout(panel);
            // Each panel's 10 + 10 horizontal margins come out of its fixed width, leaving 180, 90
            // and 18 for the entries.
            layout->setContentsMargins(10, 8, 10, 8);
            layout->setSpacing(0);
            QList<SettingsSidebarRowView *> rows;
            for (SettingsPage page : allSettingsPages()) {
                auto *row = new SettingsSidebarRowView(settingsPageInfo(page).symbolName, settingsPageInfo(page).title,
                                                       settingsPageInfo(page).iconSize, page == selected, showsLabel);
                layout->addWidget(row);
                rows << row;
            }
            auto *box = new QVBoxLayout;
            box->addWidget(panel);
            box->addWidget(caption(note));
            box->addStretch(1);
            columns->addLayout(box);
            return rows;
        };
        column(200, true, SettingsPage::home, QStringLiteral("expanded, home selected"));
        column(110, true, SettingsPage::devices, QStringLiteral("narrow, devices selected"));
        column(38, false, SettingsPage::models, QStringLiteral("compact"));
        // Only this column's rows are kept, because one of its entries receives focus after the
        // window is shown.
        const auto focused = column(200, true, SettingsPage::about, QStringLiteral("keyboard focus on Vocabulary"));
        columns->addStretch(1);
        s.layout->addLayout(columns);
        // Overrides the 560 from stage: the four columns take 200 + 110 + 38 + 200 = 548, plus
        // three gaps of 24 makes 620, plus 32 of margins makes 652, which 560 cannot hold.
        s.window->setFixedWidth(760);
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // at(3) is the fourth page in allSettingsPages order, and the column's caption names that
        // entry, so the index, the page order and the note must change together.
        focused.at(3)->setFocus(Qt::TabFocusReason);
        QVERIFY(!save(s.window.get(), QStringLiteral("sidebar_rows")).isEmpty());
    }

    void icons()
    {
        Stage s = stage(520);
        // Merges the mapped and painted symbol names without duplicates, then adds a name no table
        // knows, so the sheet also shows the fallback.
        QStringList names = platform::SystemSymbols::mappedSymbolNames();
        for (const QString &painted : platform::SystemSymbols::paintedSymbolNames()) {
            if (!names.contains(painted))
                names << painted;
        }
        names << QStringLiteral("no.such.symbol");
        for (const QString &name : names) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            // Four glyph sizes, including the fractional 20.5, sit beside each other so uneven
            // sizing shows up in the same row.
            for (qreal size : {15.0, 16.0, 18.0, 20.5})
                row->addWidget(new SettingsIconView(name, tokens::textPrimary(), size, SettingsIconStyle::glyph));
            row->addWidget(new SettingsIconView(name, tokens::successGreen(), 18, SettingsIconStyle::tile));
            row->addWidget(new SettingsIconView(name, tokens::textSecondary(), 32, SettingsIconStyle::tile));
            // The caption states where each icon came from: the theme icon name for Theme,
            // "painted" for Painted, and "placeholder" for any other source value.
            const auto source = platform::SystemSymbols::source(name);
            const QString from = source == platform::SystemSymbols::Source::Theme
                                     ? platform::SystemSymbols::themeIconName(name)
                                 : source == platform::SystemSymbols::Source::Painted ? QStringLiteral("painted")
                                                                                      : QStringLiteral("placeholder");
            row->addWidget(caption(name + QStringLiteral("  (") + from + QLatin1Char(')')), 1);
            s.layout->addLayout(row);
        }
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(!save(s.window.get(), QStringLiteral("icons")).isEmpty());
    }

    void logos()
    {
        Stage s = stage(360);
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        // The caption below lists these six widgets in order, so reordering or adding one means
        // changing the caption too.
        row->addWidget(new LogoView(LogoSize::sm));
        row->addWidget(new LogoView(LogoSize::md));
        row->addWidget(new LogoView(LogoSize::lg));
        row->addWidget(new LogoView(LogoSize::lg, 4));
        row->addWidget(new LogoView(LogoSize::sm, 0, 0.01));
        row->addWidget(new LogoGlyphView(64, tokens::textPrimary(), 5));
        row->addStretch(1);
        s.layout->addLayout(row);
        s.layout->addWidget(
            caption(QStringLiteral("sm, md, lg; lg with inset 4; sm with a 1 pt floor stroke; the glyph at 64")));
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY(!save(s.window.get(), QStringLiteral("logos")).isEmpty());
    }

    // Renders the permission card in each PermissionState, in hover, press and focus while
    // notDetermined, and with a title and reason long enough to test shrinking and truncation.
    void permissionCards()
    {
        Stage s = stage(420);
        struct Case {
            QString icon;
            QColor color;
            QString title;
            QString reason;
            PermissionState state;
            int interaction; // 0 none, 1 hover, 2 press, 3 focus
            QString note;
        };
        const QString mic = QStringLiteral("Hear what you dictate.");
        const QList<Case> cases = {
            {QStringLiteral("mic.fill"), tokens::textPrimary(), QStringLiteral("Microphone"), mic,
             PermissionState::notDetermined, 0, QStringLiteral("notDetermined")},
            {QStringLiteral("mic.fill"), tokens::textPrimary(), QStringLiteral("Microphone"), mic,
             PermissionState::notDetermined, 1, QStringLiteral("notDetermined, hovered")},
            {QStringLiteral("mic.fill"), tokens::textPrimary(), QStringLiteral("Microphone"), mic,
             PermissionState::notDetermined, 2, QStringLiteral("notDetermined, pressed")},
            {QStringLiteral("mic.fill"), tokens::textPrimary(), QStringLiteral("Microphone"), mic,
             PermissionState::notDetermined, 3, QStringLiteral("notDetermined, keyboard focus")},
            {QStringLiteral("camera.fill"), tokens::textPrimary(), QStringLiteral("Camera"),
             QStringLiteral("See where you look, on this Mac only."), PermissionState::granted, 0,
             QStringLiteral("granted")},
            {QStringLiteral("accessibility"), tokens::textPrimary(), QStringLiteral("Accessibility"),
             QStringLiteral("Type your words into the app you are looking at."), PermissionState::denied, 0,
             QStringLiteral("denied")},
            {QStringLiteral("accessibility"), tokens::textPrimary(), QStringLiteral("Accessibility"),
             QStringLiteral("Type your words into the app you are looking at."), PermissionState::restricted, 0,
             QStringLiteral("restricted")},
            {QStringLiteral("camera.fill"), tokens::textPrimary(),
             QStringLiteral("Camera and every other capture device on this computer"),
             QStringLiteral("A long reason that keeps going well past the two lines the card has room for, so "
                            "it shrinks a little and is then cut at the end of its second line."),
             PermissionState::notDetermined, 0, QStringLiteral("long title and reason")},
        };
        // As in buttons, interactions are stored and applied only once the cards are on screen.
        QList<QPair<PermissionMiniCardView *, int>> drive;
        for (const Case &c : cases) {
            s.layout->addWidget(caption(c.note));
            auto *card = new PermissionMiniCardView(c.icon, c.color, c.title, c.reason, c.state);
            s.layout->addWidget(card);
            drive << qMakePair(card, c.interaction);
        }
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // The hover flag follows an event delivered through the event loop, so QTRY_VERIFY keeps
        // processing events until isHovered turns true or the default timeout ends.
        for (auto [card, interaction] : drive) {
            if (interaction == 1) {
                QTest::mouseMove(card, card->rect().center());
                QTRY_VERIFY(card->isHovered());
            }
        }
        for (auto [card, interaction] : drive) {
            // Press is driven from the keyboard: the card is focused, then Space is pressed with
            // no release, so the card stays pressed and is checked at once.
            if (interaction == 2) {
                card->setFocus();
                QTest::keyPress(card, Qt::Key_Space);
                QVERIFY(card->isPressed());
            }
        }
        // Focus cases run last, so the card that must show keyboard focus is the one holding focus
        // when save renders.
        for (auto [card, interaction] : drive) {
            if (interaction == 3)
                card->setFocus(Qt::TabFocusReason);
        }
        QVERIFY(!save(s.window.get(), QStringLiteral("permission_cards")).isEmpty());
    }
};

// The test class is declared in this .cpp, so the moc output included next must come after it for
// the Q_OBJECT code to link.
QUILLMERE_TEST_MAIN(TestComponentRenders)
#include "tst_componentrenders.moc"
