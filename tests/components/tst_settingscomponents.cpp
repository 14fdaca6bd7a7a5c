/*
 * Qt Test suite for the settings widgets. Each widget is built, usually inside a shown window so
 * that its layout runs, and the suite checks fonts, colours, geometry, accessible names and
 * states, tooltips, signals and drawn pixels against the design tokens. Data-driven slots come in
 * pairs: a _data function adds columns and rows, and the test of the same name fetches one row per
 * run. Many tests check that fitting and measuring text gives the same result whether a fit was
 * kept from earlier or is made afresh. The file-local helpers read a hover tooltip, build a
 * one-monitor devices state, read a label's text colour, host a widget in a window and paint a
 * reference drawing. initTestCase runs before every other slot, so key handling in all later tests
 * goes through the installed filters.
 */
#include "TestSupport.h"
#include "calibration/CalibrationStatus.h"
#include "components/ApplicationFilters.h"
#include "components/ClampedTextLabel.h"
#include "components/DesignTokens.h"
#include "components/DisplayLayoutPreviewView.h"
#include "components/FittedLabel.h"
#include "components/PermissionMiniCardView.h"
#include "components/SectionHeaderView.h"
#include "components/SelectableCutText.h"
#include "components/SettingsIconView.h"
#include "components/SettingsRowView.h"
#include "components/SettingsSidebarRowView.h"
#include "components/SettingsSwitch.h"
#include "components/TextLines.h"
#include "components/TokenLabel.h"
#include "onboarding/CameraRowView.h"
#include "services/SettingsPages.h"
#include "settings/devices/DevicesPageRules.h"
#include "settings/devices/MonitorsCard.h"
#include "settings/home/DeviceMenuButton.h"
#include "settings/home/SegmentedSelector.h"
#include "settings/models/MenuPillButton.h"
#include "vocabulary/VocabularyEntryListView.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>

using namespace quillmere;

// Registers SettingsPage with the meta-type system so that QTest::addColumn<SettingsPage> and
// QFETCH can carry it in data rows.
Q_DECLARE_METATYPE(quillmere::SettingsPage)

namespace {

// The controls that cut a text to their room.
enum class CutControl {
    fittedLabel,
    clampedLabel,
    sidebarRow,
    vocabularyRow,
    menuPill,
    plainPill,
    selectorSegment,
    // The row's width or room cuts the monitor's name label on the monitors card.
    monitorName,
    // For this control the data row's cut flag does not mean the text is too long. It is passed to
    // the card as its second argument, and the button's text then differs from the row's text.
    monitorAction,
    deviceMenu,
    // Same button as deviceMenu, but it is given an accessible name of its own before its text is
    // set.
    namedDeviceMenu,
    permissionCard,
    cameraRow,
    // The only control with no read check: its case leaves read empty.
    displayPreview,
};

} // namespace

// Registers CutControl so that cutTextIsWholeOnHover_data can hold it in a column.
Q_DECLARE_METATYPE(CutControl)

namespace {

// The tooltip the user sees with the pointer resting at `pos` of `window`: the event goes
// where Qt sends it, to the widget under the pointer that takes mouse events, and on up.
QString tipOnHover(QWidget *window, const QPoint &pos)
{
    // Any tip left by an earlier data row must be gone first. Otherwise isVisible below would
    // report that tip, and a row that expects no tooltip would pass or fail for the wrong reason.
    QToolTip::hideText();
    // The wait is bounded at 5000 ms. If a tip is still up after that, the marker string is
    // returned; it never equals a row's text or an empty string, so the comparison fails visibly.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
        return QStringLiteral("<an earlier tooltip stays>");
    QWidget *under = window->childAt(pos);
    // With no child at that point, the window itself takes the event.
    if (!under)
        under = window;
    // The event position is given in the target's own coordinates and the global position in
    // screen coordinates, which is the pair a real hover event carries.
    const QPoint local = under->mapFrom(window, pos);
    QHelpEvent help(QEvent::ToolTip, local, under->mapToGlobal(local));
    // sendEvent delivers synchronously, so QToolTip's state can be read right after it returns,
    // with no event loop spin.
    QApplication::sendEvent(under, &help);
    // No visible tip means the hovered text is shown whole; the caller compares against an empty
    // string in that case.
    if (!QToolTip::isVisible())
        return QString();
    // A tip longer than a readable line is shown as rich text, which wraps: read as shown.
    if (!Qt::mightBeRichText(QToolTip::text()))
        return QToolTip::text();
    // Parsing the HTML and taking the plain text removes tags and entities, so a wrapped rich-text
    // tip compares equal to the plain string; trimming drops whitespace left around it.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    return shown.toPlainText().trimmed();
}

// One connected, calibrated monitor named `name`.
DevicesPageState oneMonitor(const QString &name)
{
    // The display and its status share the ID "1", and the same ID is the one enabled display. The
    // display is primary, 1440 by 900 and calibrated, so the card has exactly one connected,
    // enabled, calibrated monitor to show under the given name.
    DevicesPageState state;
    CalibrationConnectedDisplay display;
    display.displayID = QStringLiteral("1");
    display.displayName = name;
    display.widthPx = 1440;
    display.heightPx = 900;
    display.isPrimary = true;
    // The same status goes into both the connected and the enabled-connected lists, so no view of
    // the state sees the monitor as disabled.
    state.sortedDisplays = {display};
    HomeCalibrationDisplayStatus status;
    status.displayID = display.displayID;
    status.displayName = name;
    status.state = QString::fromLatin1(calibration_state::kCalibrated);
    status.connected = true;
    state.connectedStatuses = {status};
    state.enabledConnectedStatuses = {status};
    state.enabledDisplayIDs = {display.displayID};
    state.hasCalibratedEnabledDisplay = true;
    return state;
}

QColor labelColor(const QLabel *label)
{
    // A QLabel paints its text in the WindowText role, so this is the colour the label actually
    // draws with.
    return label->palette().color(QPalette::WindowText);
}

// A shown window of `width` holding `widget`, so that layouts run as on screen.
struct Host {
    // The layout has zero margins, so the widget's geometry starts at x 0 and spans the window's
    // full width. The stretch below keeps the widget at its own height instead of filling the
    // 200-pixel window.
    explicit Host(QWidget *widget, int width = 320)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the widget to the window's layout reparents it to the window, so widgets created
        // with new in the tests are deleted along with the Host.
        layout->addWidget(widget);
        layout->addStretch(1);
        // The height of 200 only has to hold the widget. Tests pin widths through the width
        // argument and compare the widget's width against it.
        window.resize(width, 200);
        window.show();
    }
    QWidget window;
};

// A widget that paints what it is given, grabbed as a label is.
class DrawnText : public QWidget
{
public:
    // Takes the drawing as a callable, so a test can build a reference image with the same painter
    // path that a label's grab() goes through.
    explicit DrawnText(std::function<void(QPainter &)> paint)
        : m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The painter opens on the widget itself; grab() then renders whatever the callable draws.
        QPainter painter(this);
        m_paint(painter);
    }

private:
    // The callable run on every paint; it is moved in once at construction.
    std::function<void(QPainter &)> m_paint;
};

} // namespace

class TestSettingsComponents : public QObject
{
    Q_OBJECT

private slots:
    // Return acts as Space on buttons through the filter main installs.
    void initTestCase() { quillmere::applicationfilters::install(); }
    // With tabular digits every time of the same shape takes the same width, so times
    // line up from row to row whatever their digits.
    void tabularDigitsTakeEqualWidths()
    {
        // One font for all four labels, so widths can differ only through their digits.
        const QFont font = tokens::systemFont(10.5, QFont::Medium);
        QList<int> widths;
        // The four times share the shape two digits, colon, two digits, but use different digits,
        // including the narrow 1 and the wide 0.
        for (const char *time : {"11:11", "00:00", "18:47", "21:09"}) {
            FittedLabel label(QString::fromLatin1(time));
            label.setTextFont(font);
            label.setTabularDigits(true);
            widths << label.sizeHint().width();
        }
        // Every width must equal the first one, which proves the digits take equal advances.
        QCOMPARE(widths, QList<int>(4, widths.first()));
        // One more digit must give a wider hint, so the equality above cannot come from a fixed
        // width.
        FittedLabel wider(QStringLiteral("111:11"));
        wider.setTextFont(font);
        wider.setTabularDigits(true);
        QVERIFY(wider.sizeHint().width() > widths.first());
    }

    void sectionHeaderWithNote()
    {
        auto *header =
            new SectionHeaderView(QStringLiteral("Post-transcription Cleanup"), QStringLiteral("Experimental"));
        // A 400-pixel host, so the note's right edge has a known place to land.
        Host host(header, 400);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCOMPARE(header->titleLabel()->text(), QStringLiteral("Post-transcription Cleanup"));
        // The whole QFont is compared, so family, size and weight must all match the token.
        QCOMPARE(header->titleLabel()->font(), tokens::sectionTitleFont());
        QCOMPARE(labelColor(header->titleLabel()), tokens::textSecondary());
        QVERIFY(header->trailingLabel());
        QCOMPARE(header->trailingLabel()->text(), QStringLiteral("Experimental"));
        QCOMPARE(header->trailingLabel()->font(), tokens::captionFont());
        QCOMPARE(labelColor(header->trailingLabel()), tokens::textTertiary());
        // Title at the left, note at the right end of the full width.
        QCOMPARE(header->titleLabel()->geometry().left(), 0);
        // geometry().right() is inclusive, so a note flush with the 400-pixel edge has its right
        // at 399, which is width minus 1.
        QCOMPARE(header->trailingLabel()->geometry().right(), header->width() - 1);
        QCOMPARE(header->width(), 400);
    }

    void sectionHeaderWithoutNote()
    {
        auto *header = new SectionHeaderView(QStringLiteral("Help & Support"));
        Host host(header, 400);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // Without a note, neither the label nor the optional trailing text exists.
        QVERIFY(!header->trailingLabel());
        QVERIFY(!header->trailing().has_value());
        // Only the title label is created, so exactly one QLabel child is found.
        QCOMPARE(header->findChildren<QLabel *>().size(), 1);
        QCOMPARE(header->titleLabel()->geometry().left(), 0);
        QCOMPARE(header->titleLabel()->textFormat(), Qt::PlainText); // "&" and markup shown as typed
    }

    void iconGeometry_data()
    {
        // Columns: the icon's size, its style as an int, and the expected symbol point size,
        // weight and tile corner radius.
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("style");
        QTest::addColumn<qreal>("symbolPoints");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("radius");
        // The tile row's expected values equal 18 times 0.56 for the symbol and 18 times 0.24 for
        // the radius.
        QTest::newRow("tile 18") << 18.0 << int(SettingsIconStyle::tile) << 10.08 << int(QFont::DemiBold) << 4.32;
        // In both glyph rows the expected symbol size is the icon size times 0.74 (16 gives 11.84,
        // 20.5 gives 15.17), with no corner radius.
        QTest::newRow("glyph 16") << 16.0 << int(SettingsIconStyle::glyph) << 11.84 << int(QFont::Medium) << 0.0;
        QTest::newRow("glyph 20.5") << 20.5 << int(SettingsIconStyle::glyph) << 15.17 << int(QFont::Medium) << 0.0;
    }

    void iconGeometry()
    {
        QFETCH(qreal, size);
        QFETCH(int, style);
        QFETCH(qreal, symbolPoints);
        QFETCH(int, weight);
        QFETCH(qreal, radius);
        // The style travels as an int in the data table and is cast back to the enum here.
        SettingsIconView icon(QStringLiteral("cpu"), tokens::textPrimary(), size, SettingsIconStyle(style));
        // Compared with a tolerance because the expected values come from multiplying decimals and
        // may be off in the last bits.
        QVERIFY(qAbs(icon.symbolPointSize() - symbolPoints) < 1e-9);
        QCOMPARE(int(icon.symbolWeight()), weight);
        QVERIFY(qAbs(icon.tileCornerRadius() - radius) < 1e-9);
        // The widget's pixel size is the icon size rounded up: 20.5 gives a 21 by 21 widget, 16
        // stays 16 by 16.
        QCOMPARE(icon.size(), QSize(int(std::ceil(size)), int(std::ceil(size))));
        // Decoration: a reader passes over it and never hears the symbol's name.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&icon);
        // The face is used without a null check, which assumes an accessible interface exists for
        // every QWidget.
        QCOMPARE(face->text(QAccessible::Name), QString());
        QVERIFY(face->state().invisible);
    }

    void rowWithoutDescriptionKeepsItsHeight()
    {
        // The switch is created first and passed to the row as its trailing control.
        auto *trailing = new SettingsSwitch(QStringLiteral("Open at login"), true);
        // std::nullopt for the description, so only the label line is laid out.
        auto *row = new SettingsRowView(QStringLiteral("power"), QStringLiteral("Open at login"), std::nullopt,
                                        tokens::textSecondary(), trailing);
        Host host(row, 360);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // With no description the row stays at 56 pixels.
        QCOMPARE(row->height(), 56);
        QVERIFY(!row->descriptionView());
        QCOMPARE(row->labelView()->font(), tokens::rowLabelFont());
        QCOMPARE(labelColor(row->labelView()), tokens::textPrimary());
        QCOMPARE(row->iconView()->iconSize(), 16.0);
        QCOMPARE(row->iconView()->style(), SettingsIconStyle::glyph);
        QCOMPARE(row->iconView()->color(), tokens::textSecondary());
        // Icon 12 pt in, label 10 pt after it, trailing control at the right padding.
        QCOMPARE(row->iconView()->geometry().left(), 12);
        // 12 of padding, then the 16-pixel icon, then a 10-pixel gap put the label at 38.
        QCOMPARE(row->labelView()->geometry().left(), 12 + 16 + 10);
        // The row takes ownership of the trailing control as a direct child.
        QCOMPARE(trailing->parentWidget(), row);
        // 12 of right padding; minus 1 because geometry().right() is inclusive, so in a 360-wide
        // row the switch ends at 347.
        QCOMPARE(trailing->geometry().right(), row->width() - 12 - 1);
        // The label sits on the row's vertical centre.
        QVERIFY(qAbs(row->labelView()->geometry().center().y() - row->rect().center().y()) <= 1);
        QVERIFY(qAbs(trailing->geometry().center().y() - row->rect().center().y()) <= 1);
    }

    void rowWithDescription()
    {
        // The description holds markup on purpose, to check how it is shown.
        auto *row = new SettingsRowView(QStringLiteral("chart.bar"), QStringLiteral("Share analytics"),
                                        QStringLiteral("Anonymous usage <b>events</b>"), tokens::textSecondary(),
                                        new SettingsSwitch(QStringLiteral("Share analytics")));
        Host host(row, 420);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QVERIFY(row->descriptionView());
        // The text keeps its tags as typed…
        QCOMPARE(row->descriptionView()->text(), QStringLiteral("Anonymous usage <b>events</b>"));
        // …and PlainText shows them as characters instead of making the word bold.
        QCOMPARE(row->descriptionView()->textFormat(), Qt::PlainText);
        QCOMPARE(row->descriptionView()->font(), tokens::rowDetailFont());
        QCOMPARE(labelColor(row->descriptionView()), tokens::textTertiary());
        // A 2-pixel gap between the label's last row and the description's first. bottom() is
        // inclusive, hence the extra minus 1.
        QCOMPARE(row->descriptionView()->geometry().top() - row->labelView()->geometry().bottom() - 1, 2);
        // The description may grow the row but never shrinks it below the 56 of a one-line row.
        QVERIFY(row->height() >= 56);
        // The row's accessible name is its label alone, without the description.
        QCOMPARE(row->accessibleName(), QStringLiteral("Share analytics"));
    }

    // A switch at the row's end shows no title: without a label of its own it is read by
    // the row's, in a frame or alone; a label it has stays.
    void rowNamesItsSwitch_data()
    {
        // own is the switch's own label (empty for the unlabelled rows), framed wraps the switch
        // in a container, and read is the name expected afterwards.
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QString>("read");
        QTest::newRow("unlabelled, framed") << QString() << true << QStringLiteral("Open at login");
        QTest::newRow("unlabelled, alone") << QString() << false << QStringLiteral("Open at login");
        QTest::newRow("labelled") << QStringLiteral("Launch on start") << true << QStringLiteral("Launch on start");
    }

    void rowNamesItsSwitch()
    {
        QFETCH(QString, own);
        QFETCH(bool, framed);
        QFETCH(QString, read);
        // Made with only a label argument; for the first two rows that label is empty.
        auto *toggle = new SettingsSwitch(own);
        QWidget *trailing = toggle;
        // Framed, the row receives a plain container with a layout, not the switch, so it has to
        // reach the switch inside its trailing widget.
        if (framed) {
            trailing = new QWidget;
            (new QVBoxLayout(trailing))->addWidget(toggle);
        }
        // The row is made after the switch exists; naming the switch happens during its
        // construction, since nothing else runs before the checks.
        SettingsRowView row(QStringLiteral("power"), QStringLiteral("Open at login"), std::nullopt,
                            tokens::textSecondary(), trailing);
        // Both the accessibility name and the switch's label() must give the expected text.
        QCOMPARE(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name), read);
        QCOMPARE(toggle->label(), read);
    }

    void sidebarEntries_data()
    {
        // Each row lists a page with the symbol, title and icon size it is expected to have.
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qreal>("iconSize");
        QTest::newRow("home") << SettingsPage::home << "house"
                              << "Home" << 18.0;
        // The devices page is the only one listed with a 15-point icon; the other pages are 18.
        QTest::newRow("devices") << SettingsPage::devices << "display.2"
                                 << "Monitors & Zones" << 15.0;
        QTest::newRow("transcripts") << SettingsPage::transcripts << "text.quote"
                                     << "Transcripts" << 18.0;
        QTest::newRow("vocabulary") << SettingsPage::vocabulary << "character.book.closed"
                                    << "Vocabulary" << 18.0;
        QTest::newRow("shortcuts") << SettingsPage::shortcuts << "keyboard"
                                   << "Shortcuts" << 18.0;
        QTest::newRow("models") << SettingsPage::models << "cpu"
                                << "Models" << 18.0;
        QTest::newRow("about") << SettingsPage::about << "info.circle.fill"
                               << "Help & Updates" << 18.0;
    }

    // Each page's symbol, label and icon size; icons of both sizes start at the entry's
    // leading edge and the label 29 pt from it; the entry is 34 pt tall, full width.
    void sidebarEntries()
    {
        QFETCH(SettingsPage, page);
        QFETCH(QString, symbol);
        QFETCH(QString, label);
        QFETCH(qreal, iconSize);
        // The row is built from the page table itself, so these checks test settingsPageInfo and
        // the row together. The last argument, true, shows the label.
        auto *row = new SettingsSidebarRowView(settingsPageInfo(page).symbolName, settingsPageInfo(page).title,
                                               settingsPageInfo(page).iconSize, false, true);
        // A 220-pixel host, so the row's full width can be checked.
        Host host(row, 220);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCOMPARE(row->iconView()->systemName(), symbol);
        QCOMPARE(row->iconView()->iconSize(), iconSize);
        QCOMPARE(row->labelView()->text(), label);
        QCOMPARE(row->height(), 34);
        QCOMPARE(row->width(), 220);
        // mapTo the row of the child's origin gives its left edge in row coordinates: 0 for the
        // icon, 29 for the label.
        QCOMPARE(row->iconView()->mapTo(row, QPoint(0, 0)).x(), 0);
        QCOMPARE(row->labelView()->mapTo(row, QPoint(0, 0)).x(), 29);
        // The label must actually be shown, not just exist.
        QVERIFY(row->labelView()->isVisible());
        // The row is read by its page title.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
        QCOMPARE(iface->text(QAccessible::Name), label);
    }

    void sidebarSelection()
    {
        // Created unselected, so the first checks give the resting look.
        SettingsSidebarRowView row(settingsPageInfo(SettingsPage::home).symbolName,
                                   settingsPageInfo(SettingsPage::home).title,
                                   settingsPageInfo(SettingsPage::home).iconSize, false, true);
        QCOMPARE(row.labelFont(), tokens::labelMediumFont());
        QCOMPARE(row.labelColor(), tokens::textSecondary());
        // At rest the icon is the secondary text colour at 90 % opacity, while the label uses the
        // colour at full opacity.
        QCOMPARE(row.iconColor(), tokens::withOpacity(tokens::textSecondary(), 0.9));
        QCOMPARE(row.labelView()->color(), tokens::textSecondary());
        QCOMPARE(row.iconView()->color(), tokens::withOpacity(tokens::textSecondary(), 0.9));

        row.setSelected(true);
        // Selected, the row asks for a 12.5-point DemiBold font.
        QCOMPARE(row.labelFont(), tokens::systemFont(12.5, QFont::DemiBold));
        // The label view keeps the medium label's point size and takes only the DemiBold weight,
        // so size and weight are checked separately.
        QCOMPARE(row.labelView()->textFont().pointSizeF(), tokens::labelMediumFont().pointSizeF());
        QCOMPARE(row.labelView()->textFont().weight(), QFont::DemiBold);
        QCOMPARE(row.labelView()->color(), tokens::textPrimary());
        QCOMPARE(row.iconView()->color(), tokens::textPrimary());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&row);
        // Selection is exposed to assistive technology as the checked state.
        QVERIFY(iface->state().checked);
    }

    // The entry is a checkable button: selecting it through setChecked, as a sidebar
    // driving its entries as plain buttons would, changes the look with the state.
    void sidebarLookFollowsCheckedState()
    {
        SettingsSidebarRowView row(settingsPageInfo(SettingsPage::models).symbolName,
                                   settingsPageInfo(SettingsPage::models).title,
                                   settingsPageInfo(SettingsPage::models).iconSize, false, true);
        // Checking goes through QAbstractButton's setChecked, not setSelected, and isSelected must
        // report it.
        row.setChecked(true);
        QVERIFY(row.isSelected());
        QCOMPARE(row.labelView()->color(), tokens::textPrimary());
        QCOMPARE(row.labelView()->textFont().weight(), QFont::DemiBold);
        QCOMPARE(row.iconView()->color(), tokens::textPrimary());

        // Unchecking must undo every part of the look.
        row.setChecked(false);
        QVERIFY(!row.isSelected());
        QCOMPARE(row.labelView()->color(), tokens::textSecondary());
        // The whole font returns to the medium label token, weight included.
        QCOMPARE(row.labelView()->textFont(), tokens::labelMediumFont());
        QCOMPARE(row.iconView()->color(), tokens::withOpacity(tokens::textSecondary(), 0.9));
    }

    // A click anywhere on the band, right of the label or on a compact entry, lands on
    // it; the entry leaves its selection to the sidebar.
    void sidebarClicks_data()
    {
        // Each row is run with the label shown and with it hidden.
        QTest::addColumn<bool>("showsLabel");
        QTest::newRow("expanded") << true;
        QTest::newRow("compact") << false;
    }

    void sidebarClicks()
    {
        QFETCH(bool, showsLabel);
        // The last constructor argument decides whether the label is shown.
        auto *row = new SettingsSidebarRowView(settingsPageInfo(SettingsPage::vocabulary).symbolName,
                                               settingsPageInfo(SettingsPage::vocabulary).title,
                                               settingsPageInfo(SettingsPage::vocabulary).iconSize, false, showsLabel);
        Host host(row, 200);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // Counts clicked emissions; selection itself is checked separately.
        QSignalSpy clicked(row, &QAbstractButton::clicked);
        QCOMPARE(row->labelView()->isVisible(), showsLabel);
        QCOMPARE(row->height(), 34);
        QCOMPARE(row->width(), 200);
        // The four points cover both top corners, a point right of where the label sits and a
        // point near the bottom right, all inside the 200 by 34 band.
        for (QPoint p : {QPoint(2, 2), QPoint(9, 17), QPoint(190, 30), QPoint(120, 1)})
            QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, p);
        // Every click lands, whether or not a label is under the point.
        QCOMPARE(clicked.count(), 4);
        // Clicking emits clicked but leaves the selected state unchanged.
        QVERIFY(!row->isSelected());
        // Key events only reach the row if it has focus.
        row->setFocus();
        // Space activates a QAbstractButton directly, so the count rises before keyClick returns.
        QTest::keyClick(row, Qt::Key_Space);
        QCOMPARE(clicked.count(), 5);
        QTest::keyClick(row, Qt::Key_Return);
        // Return is turned into a click by the installed filter; QTRY_COMPARE spins the event loop
        // until that click has been counted.
        QTRY_COMPARE(clicked.count(), 6);
        QVERIFY(!row->isSelected());
    }

    void sidebarCompactSize()
    {
        SettingsSidebarRowView row(settingsPageInfo(SettingsPage::home).symbolName,
                                   settingsPageInfo(SettingsPage::home).title,
                                   settingsPageInfo(SettingsPage::home).iconSize, true, false);
        // Compact, the hint is the 18-pixel icon by the 34-pixel row height.
        QCOMPARE(row.sizeHint(), QSize(18, 34));
        row.setShowsLabel(true);
        // With the label shown again, the hint grows past the 29 pixels at which the label starts.
        QVERIFY(row.sizeHint().width() > 29);
    }

    // Too long for its width, a label shrinks to 84 % and is then cut on its one line.
    void sidebarLongLabel()
    {
        auto *row = new SettingsSidebarRowView(settingsPageInfo(SettingsPage::devices).symbolName,
                                               settingsPageInfo(SettingsPage::devices).title,
                                               settingsPageInfo(SettingsPage::devices).iconSize, false, true);
        // At 110 pixels the devices title cannot fit even when shrunk.
        Host host(row, 110);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        FittedLabel *label = row->labelView();
        QCOMPARE(label->displayedLines().size(), 1);
        // The scale is exactly the 0.84 floor, which is reached before any cut.
        QCOMPARE(label->fittedScale(), 0.84);
        // U+2026 is the ellipsis that marks a cut line.
        QVERIFY(label->displayedLines().first().endsWith(QChar(0x2026)));
        host.window.resize(150, 200);
        // QTRY waits for the layout to apply the new width before the label is checked.
        QTRY_COMPARE(row->width(), 150);
        // At 150 either the scale has risen above the floor or the text is no longer cut; the test
        // accepts either outcome.
        QVERIFY(label->fittedScale() > 0.84 || !label->displayedLines().first().endsWith(QChar(0x2026)));
        host.window.resize(300, 200);
        QTRY_COMPARE(row->width(), 300);
        // At 300 the text fits at full scale and is shown whole.
        QCOMPARE(label->fittedScale(), 1.0);
        QCOMPARE(label->displayedLines(), QStringList{QStringLiteral("Monitors & Zones")});
    }

    void fittedLabelShrinksThenCuts_data()
    {
        // The line count and the minimum scale differ from row to row.
        QTest::addColumn<int>("lines");
        QTest::addColumn<qreal>("minimumScale");
        QTest::newRow("one line at 0.92") << 1 << 0.92;
        QTest::newRow("two lines at 0.94") << 2 << 0.94;
    }

    void fittedLabelShrinksThenCuts()
    {
        QFETCH(int, lines);
        QFETCH(qreal, minimumScale);
        FittedLabel label(QStringLiteral("short"));
        label.setTextFont(tokens::rowDetailFont());
        label.setMaximumLines(lines);
        label.setMinimumScale(minimumScale);
        label.setAllowsTightening(true);
        // A 160 by 40 room, in which the short text fits.
        label.resize(160, 40);
        // Short text fits at full scale, in one line, and has no tooltip.
        QCOMPARE(label.fittedScale(), 1.0);
        QCOMPARE(label.displayedLines(), QStringList{QStringLiteral("short")});
        QCOMPARE(label.toolTip(), QString());

        const QString longText = QStringLiteral(
            "a much longer text that cannot possibly fit in the room this label has, whatever size it shrinks to");
        label.setText(longText);
        // Too long, the scale drops exactly to the minimum before the text is cut.
        QCOMPARE(label.fittedScale(), minimumScale);
        // It fills every allowed line.
        QCOMPARE(label.displayedLines().size(), lines);
        QVERIFY(label.displayedLines().last().endsWith(QChar(0x2026)));
        // With two lines only the last one is cut; a single line is both first and last.
        QVERIFY(!label.displayedLines().first().endsWith(QChar(0x2026)) || lines == 1);
        // The fitted point size is the base point size times the scale; for example, a minimum
        // scale of 0.92 gives 92 % of the token size.
        QVERIFY(qAbs(label.fittedFont().pointSizeF() - tokens::rowDetailFont().pointSizeF() * minimumScale) < 1e-6);
        // Cut, it carries the whole text to read; whole again, no tooltip repeats it.
        QCOMPARE(label.toolTip(), longText);
        QCOMPARE(label.accessibleName(), longText);
        // The label is shown and exposed before being widened, so the resize reaches a visible
        // widget.
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // At 2000 pixels the long text is whole again.
        label.resize(2000, 40);
        QVERIFY(!label.displayedLines().last().endsWith(QChar(0x2026)));
        QCOMPARE(label.toolTip(), QString());
    }

    // A clamped text cut at its last line carries the whole text in its tooltip and its
    // accessible name; one that fits has no tooltip.
    void clampedLabelCutCarriesItsWholeText()
    {
        // A two-sentence text, long enough to overflow the room at 120 pixels.
        const QString text = QStringLiteral("On makes transcription faster. It downloads acceleration files without "
                                            "meaningfully increasing memory use, whatever the room.");
        ClampedTextLabel label(tokens::rowDetailFont(), tokens::textTertiary(), 2, 1.2);
        label.setText(text);
        // The height comes from heightForWidth, so the widget is exactly as tall as its clamped
        // lines.
        label.resize(120, label.heightForWidth(120));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // lines(120) gives the lines laid out at that width; the last one ends in the ellipsis.
        QVERIFY(label.lines(120).last().endsWith(QChar(0x2026)));
        QCOMPARE(label.toolTip(), text);
        QCOMPARE(label.accessibleName(), text);
        // At 3000 pixels the text is one whole line and the tooltip clears.
        label.resize(3000, label.heightForWidth(3000));
        QCOMPARE(label.lines(3000), QStringList{text});
        QCOMPARE(label.toolTip(), QString());
    }

    // Every control that cuts a text to its room, as its page makes it: with the pointer
    // resting on the text the tooltip shows it whole, and assistive technology reads it
    // whole; a text shown whole brings no tooltip.
    void cutTextIsWholeOnHover_data()
    {
        // Each row gives the control, its text, the room width and whether the text is expected to
        // be cut.
        QTest::addColumn<CutControl>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        const QString word = QStringLiteral("Supercalifragilisticexpialidociousantidisestablishmentarianismword");
        const QString sentence = QStringLiteral("Hold Right Super while you look at a window and speak, then let go");
        const QString device = QStringLiteral("Integrated Camera: Integrated C (usb-0000:00:14.0-7)");
        // Rows come in pairs per control, cut and whole, at the same width, so only the text
        // decides the outcome.
        QTest::newRow("fitted label cut") << CutControl::fittedLabel << sentence << 160 << true;
        QTest::newRow("fitted label whole") << CutControl::fittedLabel << QStringLiteral("Mode") << 160 << false;
        // The sentence joined to itself, so two lines at 120 pixels cannot hold it.
        QTest::newRow("clamped label cut") << CutControl::clampedLabel << sentence + ". " + sentence << 120 << true;
        QTest::newRow("clamped label whole") << CutControl::clampedLabel << QStringLiteral("Off") << 120 << false;
        QTest::newRow("sidebar row cut") << CutControl::sidebarRow << QStringLiteral("Monitors & Zones") << 110 << true;
        QTest::newRow("sidebar row whole") << CutControl::sidebarRow << QStringLiteral("Home") << 110 << false;
        // A single word with no break opportunity has to be cut at 420 pixels.
        QTest::newRow("vocabulary row cut") << CutControl::vocabularyRow << word << 420 << true;
        QTest::newRow("vocabulary row whole")
            << CutControl::vocabularyRow << QStringLiteral("Quillmere") << 420 << false;
        QTest::newRow("menu pill cut") << CutControl::menuPill << QStringLiteral("Automatic (5 minutes)") << 88 << true;
        QTest::newRow("menu pill whole") << CutControl::menuPill << QStringLiteral("On") << 88 << false;
        QTest::newRow("plain pill cut") << CutControl::plainPill << QStringLiteral("Off for every model") << 60 << true;
        QTest::newRow("plain pill whole") << CutControl::plainPill << QStringLiteral("Off") << 60 << false;
        QTest::newRow("selector segment cut")
            << CutControl::selectorSegment << QStringLiteral("Quill & Mere Everywhere") << 120 << true;
        QTest::newRow("selector segment whole") << CutControl::selectorSegment << QStringLiteral("On") << 120 << false;
        QTest::newRow("monitors card name cut") << CutControl::monitorName << sentence << 380 << true;
        QTest::newRow("monitors card name whole") << CutControl::monitorName << QStringLiteral("Alpha") << 380 << false;
        // Same text, same width: for these two rows the cut flag selects the calibrating state.
        QTest::newRow("monitors card calibrating")
            << CutControl::monitorAction << QStringLiteral("Recalibrate") << 380 << true;
        QTest::newRow("monitors card idle")
            << CutControl::monitorAction << QStringLiteral("Recalibrate") << 380 << false;
        QTest::newRow("device menu cut") << CutControl::deviceMenu << device << 180 << true;
        QTest::newRow("device menu whole") << CutControl::deviceMenu << QStringLiteral("Webcam") << 180 << false;
        QTest::newRow("named device menu cut") << CutControl::namedDeviceMenu << device << 180 << true;
        QTest::newRow("named device menu whole")
            << CutControl::namedDeviceMenu << QStringLiteral("USB Mic") << 180 << false;
        QTest::newRow("permission card cut") << CutControl::permissionCard << sentence << 260 << true;
        QTest::newRow("permission card whole")
            << CutControl::permissionCard << QStringLiteral("Camera") << 260 << false;
        QTest::newRow("camera row cut") << CutControl::cameraRow << device << 200 << true;
        QTest::newRow("camera row whole") << CutControl::cameraRow << QStringLiteral("Webcam") << 200 << false;
        QTest::newRow("display preview cut") << CutControl::displayPreview << sentence << 300 << true;
        QTest::newRow("display preview whole") << CutControl::displayPreview << QStringLiteral("DP-1") << 300 << false;
    }

    void cutTextIsWholeOnHover()
    {
        QFETCH(CutControl, control);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, cut);
        // A window made here rather than a Host, because each control is added differently.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Where the pointer rests, and what assistive technology reads for the text.
        std::function<QPoint()> pointer;
        std::function<QString()> read;
        // Builds a reader for a widget's accessible name; the widget pointer is captured by value.
        const auto readName = [](QWidget *widget) {
            return [widget] { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
        };
        // Captures the window by reference; that is valid because the window outlives every call
        // in this slot.
        const auto centreOf = [&window](QWidget *widget) {
            return [&window, widget] { return widget->mapTo(&window, widget->rect().center()); };
        };
        switch (control) {
        case CutControl::fittedLabel: {
            // The label, in the detail font, at the full window width.
            auto *label = new FittedLabel(text);
            label->setTextFont(tokens::rowDetailFont());
            layout->addWidget(label);
            pointer = centreOf(label);
            read = readName(label);
            break;
        }
        case CutControl::clampedLabel: {
            // Same clamped label as in the clamped-label test, with the row's text.
            auto *label = new ClampedTextLabel(tokens::rowDetailFont(), tokens::textTertiary(), 2, 1.2);
            label->setText(text);
            layout->addWidget(label);
            pointer = centreOf(label);
            read = readName(label);
            break;
        }
        case CutControl::sidebarRow: {
            // The label lets the pointer through to the row, which shows its tooltip.
            auto *row = new SettingsSidebarRowView(settingsPageInfo(SettingsPage::devices).symbolName, text,
                                                   settingsPageInfo(SettingsPage::devices).iconSize, false, true);
            layout->addWidget(row);
            pointer = centreOf(row->labelView());
            // The name is read from the label view, the widget that holds the text.
            read = readName(row->labelView());
            break;
        }
        case CutControl::vocabularyRow: {
            auto *list = new VocabularyEntryListView;
            // A single manual entry whose replacement word is the text under test.
            VocabularyEntry entry;
            entry.id = QStringLiteral("A");
            entry.replacementWord = text;
            entry.source = QStringLiteral("manual");
            entry.state = QStringLiteral("manual");
            list->setEntries({entry});
            layout->addWidget(list);
            // On the word, at the row's leading edge.
            pointer = [&window, list] { return list->mapTo(&window, QPoint(20, list->rowRect(0).top() + 18)); };
            read = [list] {
                // Child 0 of the list's interface is taken as the first row's item.
                QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->child(0);
                // A missing item returns a marker string so the comparison fails instead of
                // dereferencing null.
                return row ? row->text(QAccessible::Name) : QStringLiteral("<no row item>");
            };
            break;
        }
        case CutControl::menuPill:
        case CutControl::plainPill: {
            // The second argument is true only for the menu pill; the width argument gives the
            // pill its fixed width.
            auto *pill = new MenuPillButton(text, control == CutControl::menuPill, width);
            layout->addWidget(pill);
            pointer = centreOf(pill);
            read = readName(pill);
            break;
        }
        case CutControl::selectorSegment: {
            // Two segments, the first holding the text, with the row's width and 25 as the
            // remaining argument.
            auto *selector = new SegmentedSelector(
                {{text, QStringLiteral("a")}, {QStringLiteral("Off"), QStringLiteral("b")}}, width, 25);
            layout->addWidget(selector);
            // The pointer rests on the centre of the first segment, the one holding the text.
            pointer = [&window, selector] { return selector->mapTo(&window, selector->segmentRect(0).center()); };
            // One Tab stop: its name holds every segment's label.
            read = [selector, text] {
                const QString name = QAccessible::queryAccessibleInterface(selector)->text(QAccessible::Name);
                // When the name contains the text, the text itself is returned so the comparison
                // passes; otherwise the whole name comes back and shows in the failure.
                return name.contains(text) ? text : name;
            };
            break;
        }
        case CutControl::monitorName: {
            // One monitor named by the text; false is passed as the card's second argument.
            auto *card = new MonitorsCard(oneMonitor(text), false);
            layout->addWidget(card);
            FittedLabel *name = nullptr;
            // The name label is found by its text; if several labels match, the last one found is
            // kept.
            for (FittedLabel *label : card->findChildren<FittedLabel *>()) {
                if (label->text() == text)
                    name = label;
            }
            // QVERIFY returns from the slot on failure, before the empty pointer callable could be
            // called.
            QVERIFY(name);
            pointer = centreOf(name);
            read = readName(name);
            break;
        }
        case CutControl::monitorAction: {
            // While a run lasts, the calibrate button reads only an ellipsis.
            auto *card = new MonitorsCard(oneMonitor(QStringLiteral("Alpha")), cut);
            layout->addWidget(card);
            // The button is looked up by object name, not by text, since its text changes with the
            // state.
            auto *button = card->findChild<QAbstractButton *>(QStringLiteral("action:recalibrate"));
            QVERIFY(button);
            // Idle, the button shows the row's text; calibrating, it does not.
            QCOMPARE(button->text() == text, !cut);
            pointer = centreOf(button);
            read = readName(button);
            break;
        }
        case CutControl::deviceMenu:
        case CutControl::namedDeviceMenu: {
            auto *menu = new DeviceMenuButton(QStringLiteral("camera"));
            // The accessible name is set before the text, so the check sees whether setting text
            // replaces it.
            if (control == CutControl::namedDeviceMenu)
                menu->setAccessibleName(QStringLiteral("Camera"));
            menu->setText(text);
            layout->addWidget(menu);
            pointer = centreOf(menu);
            read = readName(menu);
            if (control == CutControl::namedDeviceMenu) {
                // Its own name stays; the device it shows is read after it.
                read = [menu] {
                    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(menu);
                    // The device is expected in the Description while the name stays "Camera"; if
                    // the name changed, it comes back prefixed with "named " so the failure shows
                    // that.
                    return face->text(QAccessible::Name) == QStringLiteral("Camera")
                               ? face->text(QAccessible::Description)
                               : QStringLiteral("named ") + face->text(QAccessible::Name);
                };
            }
            break;
        }
        case CutControl::permissionCard: {
            // The title lets the pointer through to the card, which shows its tooltip.
            auto *card =
                new PermissionMiniCardView(QStringLiteral("camera"), tokens::textPrimary(), text,
                                           QStringLiteral("To see where you look"), PermissionState::notDetermined);
            layout->addWidget(card);
            FittedLabel *title = nullptr;
            // As with the monitor card, the title label is the FittedLabel whose text equals the
            // row's text.
            for (FittedLabel *label : card->findChildren<FittedLabel *>()) {
                if (label->text() == text)
                    title = label;
            }
            QVERIFY(title);
            pointer = centreOf(title);
            read = readName(title);
            break;
        }
        case CutControl::cameraRow: {
            // A 36-pixel camera row with a chevron, so the label has less room.
            auto *row = new CameraRowView(36);
            row->setShowsChevron(true);
            row->setLabel(text);
            layout->addWidget(row);
            pointer = centreOf(row);
            read = readName(row);
            break;
        }
        case CutControl::displayPreview: {
            CalibrationConnectedDisplay display;
            display.displayID = QStringLiteral("1");
            display.displayName = text;
            display.widthPx = 1440;
            display.heightPx = 900;
            display.isPrimary = true;
            // One display whose name is the text, with its ID listed as enabled and the full
            // preview style.
            auto *preview = new DisplayLayoutPreviewView({display}, {display.displayID}, {}, false,
                                                         DisplayLayoutPreviewStyle::full);
            layout->addWidget(preview);
            pointer = [&window, preview] {
                // The first layout item's rectangle is in the preview's coordinates as a QRectF;
                // its centre is rounded to a point before mapping to the window.
                return preview->mapTo(&window, preview->layout().items.first().rect.center().toPoint());
            };
            // A picture of the layout, read by nothing: the monitors card's rows read the names.
            break;
        }
        }
        // The stretch keeps each control at its natural height at the top of the 240-pixel window.
        layout->addStretch(1);
        // Only the selector's window is made 40 pixels wider than its width argument, so a
        // 120-pixel selector sits in a 160-pixel window.
        window.resize(width + (control == CutControl::selectorSegment ? 40 : 0), 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A cut text must show itself whole in the tip; a whole text must bring none.
        QCOMPARE(tipOnHover(&window, pointer()), cut ? text : QString());
        // read is empty only for the display preview, which is not checked by name.
        if (read)
            QCOMPARE(read(), text);
        // Made whole by more room, the text brings no tooltip any more (the pills, the
        // selector and the preview's cards keep their widths).
        const QList<CutControl> fixedWidths{CutControl::monitorAction, CutControl::selectorSegment,
                                            CutControl::menuPill, CutControl::plainPill, CutControl::displayPreview};
        // Only controls whose width follows the window are widened; the listed ones keep their
        // widths and would stay cut.
        if (cut && !fixedWidths.contains(control)) {
            window.resize(3000, 240);
            // QTRY_COMPARE lets the resize be laid out through the event loop before hovering
            // again.
            QTRY_COMPARE(tipOnHover(&window, pointer()), QString());
            // The name must still be the whole text once nothing is cut.
            if (read)
                QCOMPARE(read(), text);
        }
    }

    // Lines drawn from kept layouts land on exactly the pixels drawText gives them.
    void fittedLabelDrawsAsDrawText_data()
    {
        // Each row gives a text, font, horizontal alignment, line limit and exact widget size.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QSize>("size");
        const QString words = QStringLiteral("Keep models ready · 5 min");
        const QString longer =
            QStringLiteral("Recalibrate after moving or reconnecting a monitor, then check the zones");
        // Odd sizes such as 221 by 17 and 201 by 41 put centred and right-aligned text on
        // fractional positions.
        QTest::newRow("left") << words << tokens::rowLabelFont() << int(Qt::AlignLeft) << 1 << QSize(220, 23);
        QTest::newRow("right") << words << tokens::captionFont() << int(Qt::AlignRight) << 1 << QSize(221, 17);
        QTest::newRow("centred") << words << tokens::labelMediumFont() << int(Qt::AlignHCenter) << 1 << QSize(243, 30);
        // The longer sentence in 150 pixels on one line, so the drawing includes the cut and its
        // ellipsis.
        QTest::newRow("cut") << longer << tokens::rowDetailFont() << int(Qt::AlignLeft) << 1 << QSize(150, 16);
        QTest::newRow("two lines") << longer << tokens::rowDetailFont() << int(Qt::AlignHCenter) << 2 << QSize(201, 41);
        // A trailing space under right alignment checks that the space is handled the same way
        // both ways.
        QTest::newRow("trailing space") << words + QLatin1Char(' ') << tokens::captionFont() << int(Qt::AlignRight) << 1
                                        << QSize(220, 17);
    }

    void fittedLabelDrawsAsDrawText()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(int, alignment);
        QFETCH(int, lines);
        QFETCH(QSize, size);
        FittedLabel label(text);
        label.setTextFont(font);
        label.setColor(tokens::textPrimary());
        label.setMaximumLines(lines);
        // Vertical centring is added to every row's horizontal alignment, matching the reference
        // drawing.
        label.setAlignment(Qt::Alignment(alignment) | Qt::AlignVCenter);
        label.resize(size);
        // Twice: the second paint draws from what the first one kept.
        label.grab();
        const QImage drawn = label.grab().toImage();

        // The lines and font are read after painting, so the reference draws the exact text the
        // label settled on.
        const QStringList shown = label.displayedLines();
        const QFont fitted = label.fittedFont();
        DrawnText expected([&](QPainter &painter) {
            painter.setFont(fitted);
            painter.setPen(tokens::textPrimary());
            // One line step is the fitted font's height.
            const qreal lineHeight = QFontMetricsF(fitted).height();
            // The block of lines is centred vertically: for example, two lines of 16 pixels in 41
            // pixels start at y 4.5.
            qreal y = (size.height() - lineHeight * shown.size()) / 2;
            for (const QString &line : shown) {
                // TextSingleLine keeps drawText from wrapping, so each displayed line stays on one
                // row, as in the label.
                painter.drawText(QRectF(0, y, size.width(), lineHeight),
                                 alignment | Qt::AlignVCenter | Qt::TextSingleLine, line);
                y += lineHeight;
            }
        });
        expected.resize(size);
        // Pixel-for-pixel equality: any offset or different font shows as a mismatch.
        QCOMPARE(drawn, expected.grab().toImage());
    }

    // Just too wide: shrinking a little is enough and nothing is cut.
    void fittedLabelShrinksJustEnough()
    {
        // The medium label font with a floor of 0.84, as the sidebar uses.
        FittedLabel label(QStringLiteral("Monitors & Zones"));
        label.setTextFont(tokens::labelMediumFont());
        label.setMinimumScale(0.84);
        // The natural width, from the size hint at full scale.
        const int natural = label.sizeHint().width();
        // 95 % of natural: for example, a 100-pixel natural width gets a 95-pixel room.
        label.resize(int(natural * 0.95), 20);
        // The scale goes below 1 but stays at or above the floor, and the text stays whole, so
        // shrinking alone was enough.
        QVERIFY(label.fittedScale() < 1.0);
        QVERIFY(label.fittedScale() >= 0.84);
        QCOMPARE(label.displayedLines(), QStringList{QStringLiteral("Monitors & Zones")});
    }

    // A label that has fitted itself at several widths (heights asked, then painted) and
    // is then changed draws and measures exactly as one made with the new values.
    void fittedLabelChangedAfterFitting_data()
    {
        // Each row gives the text, font and width the fitted label changes to afterwards.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("width");
        const QString first = QStringLiteral("Short words here");
        const QString longer = QStringLiteral("A longer sentence that needs both of its lines at the narrow width");
        // A longer sentence that needs two lines at 180.
        QTest::newRow("new text") << longer << tokens::rowDetailFont() << 180;
        QTest::newRow("shorter text") << QStringLiteral("Hi") << tokens::rowDetailFont() << 180;
        QTest::newRow("new font") << first << tokens::labelMediumFont() << 180;
        // 90 pixels is narrower than any width fitted before.
        QTest::newRow("new width") << first << tokens::rowDetailFont() << 90;
        // 120 is one of the widths the label already fitted at, so a kept fit for it exists.
        QTest::newRow("width fitted before") << first << tokens::rowDetailFont() << 120;
    }

    void fittedLabelChangedAfterFitting()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(int, width);
        // Both labels get the same settings, so the only difference between them is the fitted
        // label's history.
        const auto configure = [](FittedLabel &label) {
            label.setMaximumLines(2);
            label.setMinimumScale(0.9);
            label.setAllowsTightening(true);
        };
        FittedLabel changed(QStringLiteral("Short words here"));
        configure(changed);
        changed.setTextFont(tokens::rowDetailFont());
        // Asking heightForWidth and then grabbing at 120, 150 and 180 makes the label fit and
        // paint at each width, leaving kept results behind.
        for (const int w : {120, 150, 180}) {
            changed.resize(w, changed.heightForWidth(w));
            changed.grab();
        }
        // Text and font change after those fits, and then the width.
        changed.setText(text);
        changed.setTextFont(font);
        changed.resize(width, changed.heightForWidth(width));

        // A label made directly with the final values, the reference.
        FittedLabel fresh(text);
        configure(fresh);
        fresh.setTextFont(font);
        fresh.resize(width, fresh.heightForWidth(width));

        // Size, hint, lines, font and pixels must all match the fresh label.
        QCOMPARE(changed.size(), fresh.size());
        QCOMPARE(changed.sizeHint(), fresh.sizeHint());
        QCOMPARE(changed.displayedLines(), fresh.displayedLines());
        QCOMPARE(changed.fittedFont(), fresh.fittedFont());
        QCOMPARE(changed.grab().toImage(), fresh.grab().toImage());
    }

    // Fits are kept for every label with the same text, font and width: a label that
    // differs from one fitted before in any other setting fits on its own.
    void fittedLabelsDifferingInOneSettingFitApart_data()
    {
        // The number picks which setting the second label changes: 0 lines, 1 minimum scale, 2
        // tightening, 3 tabular digits.
        QTest::addColumn<int>("setting");
        QTest::newRow("lines") << 0;
        QTest::newRow("minimum scale") << 1;
        QTest::newRow("tightening") << 2;
        QTest::newRow("tabular digits") << 3;
    }

    void fittedLabelsDifferingInOneSettingFitApart()
    {
        QFETCH(int, setting);
        // The text includes digits so that tabular digits change its width.
        const QString text = QStringLiteral("Recalibrate after 1111 moves of the monitor");
        const int width = 150;
        // With other false, every label gets the same base settings; with other true, only the
        // setting chosen by the row differs.
        const auto make = [&](bool other) {
            auto label = std::make_unique<FittedLabel>(text);
            label->setTextFont(tokens::rowDetailFont());
            // Base floor 0.95; the other label may shrink to 0.5.
            label->setMinimumScale(setting == 1 && other ? 0.5 : 0.95);
            // Base one line; the other label may use up to three.
            label->setMaximumLines(setting == 0 && other ? 3 : 1);
            label->setAllowsTightening(setting == 2 && other);
            label->setTabularDigits(setting == 3 && other);
            // The height is asked for at 150 before anything is read, so the fit is made at that
            // width.
            label->resize(width, label->heightForWidth(width));
            return label;
        };
        // The first label fits first, so a fit kept under text, font and width alone would be
        // found by the second.
        const auto first = make(false);
        const QStringList firstLines = first->displayedLines();
        const qreal firstScale = first->fittedScale();
        const QFont firstFont = first->fittedFont();
        const QSize firstHint = first->sizeHint();
        const auto second = make(true);
        switch (setting) {
        case 0:
            // One line allowed gives one line; three allowed must give more than one.
            QCOMPARE(firstLines.size(), 1);
            QVERIFY(second->displayedLines().size() > 1);
            break;
        case 1:
            // The first label sits at its 0.95 floor; the second must go lower.
            QCOMPARE(firstScale, 0.95);
            QVERIFY(second->fittedScale() < 0.95);
            break;
        case 2:
            // Without tightening, the fitted font keeps percentage spacing with no change.
            QCOMPARE(firstFont.letterSpacingType(), QFont::PercentageSpacing);
            QCOMPARE(firstFont.letterSpacing(), 0);
            // With tightening, the letter spacing is set to a value above 0 and below 100.
            QVERIFY(second->fittedFont().letterSpacing() > 0);
            QVERIFY(second->fittedFont().letterSpacing() < 100);
            break;
        default:
            // Tabular digits change the digits' widths, so the size hint width must differ.
            QVERIFY(second->sizeHint().width() != firstHint.width());
            break;
        }
    }

    // Token labels keep their measurements for every label alike: one that differs from
    // a label measured before in any setting measures as a plain label does.
    void tokenLabelsMeasureAsPlainLabels_data()
    {
        // The number picks which QLabel setting the second label changes; 7 uses a font whose
        // description matches the first.
        QTest::addColumn<int>("setting");
        QTest::newRow("word wrap") << 0;
        QTest::newRow("font") << 1;
        QTest::newRow("margin") << 2;
        QTest::newRow("indent") << 3;
        QTest::newRow("contents margins") << 4;
        QTest::newRow("maximum width") << 5;
        QTest::newRow("text") << 6;
        QTest::newRow("font alike in its description") << 7;
    }

    void tokenLabelsMeasureAsPlainLabels()
    {
        QFETCH(int, setting);
        const QString text = QStringLiteral("Keeps the models ready for a while after each dictation, then frees them");
        // The same configuration is applied to the token labels and to the plain QLabel, so all
        // three start alike.
        const auto configure = [&](QLabel *label, bool other) {
            label->setTextFormat(Qt::PlainText);
            QFont kerningOff = tokens::rowDetailFont();
            kerningOff.setKerning(false);
            // Setting 1 swaps in the section title font; setting 7 uses the detail font with
            // kerning turned off.
            label->setFont(setting == 1 && other   ? tokens::sectionTitleFont()
                           : setting == 7 && other ? kerningOff
                                                   : tokens::rowDetailFont());
            label->setWordWrap(!(setting == 0 && other));
            label->setMargin(setting == 2 && other ? 9 : 0);
            // An indent of -1 is QLabel's default.
            label->setIndent(setting == 3 && other ? 17 : -1);
            label->setContentsMargins(setting == 4 && other ? QMargins(5, 7, 11, 3) : QMargins());
            // QWIDGETSIZE_MAX leaves the width unbounded, as by default.
            label->setMaximumWidth(setting == 5 && other ? 140 : QWIDGETSIZE_MAX);
            // Extra words only for setting 6, so the texts differ there alone.
            if (setting == 6 && other)
                label->setText(text + QStringLiteral(" and more words after it"));
        };
        const auto measures = [](const QLabel *label) {
            // Four measures: the size hint, the minimum size hint and the heights for widths 120
            // and 300.
            return QList<QSize>{label->sizeHint(), label->minimumSizeHint(), QSize(120, label->heightForWidth(120)),
                                QSize(300, label->heightForWidth(300))};
        };
        // makeTokenLabel returns a QLabel the unique_ptr owns.
        std::unique_ptr<QLabel> first(makeTokenLabel(text, tokens::rowDetailFont(), tokens::textPrimary()));
        configure(first.get(), false);
        // The first label is measured before the second exists, so its results can be kept for the
        // second to find.
        const QList<QSize> firstMeasures = measures(first.get());
        std::unique_ptr<QLabel> second(makeTokenLabel(text, tokens::rowDetailFont(), tokens::textPrimary()));
        configure(second.get(), true);
        QLabel plain(text);
        configure(&plain, true);
        // The changed token label must measure exactly as a plain QLabel with the same settings.
        QCOMPARE(measures(second.get()), measures(&plain));
        // And those measures must differ from the first label's, or a reused result would go
        // unnoticed.
        QVERIFY(measures(&plain) != firstMeasures);
    }

    // Fonts alike in their description (QFont::toString) yet set apart in what that leaves
    // out: a label measured in one is never given what was measured in the other. The
    // width is the narrower font's line, where the text in the wider one no longer fits.
    void labelsInFontsAlikeInTheirDescriptionMeasureApart_data()
    {
        // Each row gives a font equal in description to the detail font but different in one
        // property.
        QTest::addColumn<QFont>("other");
        QFont kerningOff = tokens::rowDetailFont();
        kerningOff.setKerning(false);
        QFont fullHinting = tokens::rowDetailFont();
        fullHinting.setHintingPreference(QFont::PreferFullHinting);
        QTest::newRow("kerning off") << kerningOff;
        QTest::newRow("full hinting") << fullHinting;
    }

    void labelsInFontsAlikeInTheirDescriptionMeasureApart()
    {
        QFETCH(QFont, other);
        const QFont font = tokens::rowDetailFont();
        // Precondition: the two fonts have identical toString descriptions.
        QCOMPARE(other.toString(), font.toString());
        // Capitals and digits where kerning and hinting change advances.
        const QString text = QStringLiteral("AVAWAY Tamper Wave To Yo LT 0123456789 Keeps the models ready");
        // Natural width is the advance rounded up to whole pixels.
        const auto natural = [&](const QFont &f) { return int(std::ceil(QFontMetricsF(f).horizontalAdvance(text))); };
        // The widths must differ, or the test could not tell the fonts apart.
        QVERIFY(natural(other) != natural(font));
        // The narrower width: for example, advances of 300 and 304 give 300, where only the 304
        // font no longer fits.
        const int width = std::min(natural(font), natural(other));
        for (const QFont &f : {font, other}) {
            // True only for the font wider than the chosen width.
            const bool wider = natural(f) > width;
            FittedLabel fitted(text);
            fitted.setTextFont(f);
            fitted.setMinimumScale(0.5);
            // Each fitted label's hint must be its own font's natural width, not the other's.
            QCOMPARE(fitted.sizeHint().width(), natural(f));
            fitted.resize(width, fitted.sizeHint().height());
            // Only the wider font has to shrink below full scale at this width.
            QCOMPARE(fitted.fittedScale() < 1, wider);

            // A clamped label in the same font, with one line.
            ClampedTextLabel clamped(f, tokens::textPrimary(), 1);
            clamped.setText(text);
            // One pixel of slack: the narrower font's text is whole, while the wider one's first
            // line is cut.
            QCOMPARE(clamped.lines(width + 1).constFirst() != text, wider);
        }
    }

    // A text memo's entry serves only the device it was made for: a device of another
    // pixel ratio or DPI finds nothing, and a line laid out for one is not drawn on another.
    void textMemoKeepsDevicesApart()
    {
        // An 8 by 8 image as the baseline device.
        QImage plain(8, 8, QImage::Format_ARGB32_Premultiplied);
        QImage doubled = plain.copy();
        // Same size and DPI, but a device pixel ratio of 2.
        doubled.setDevicePixelRatio(2);
        QImage dense = plain.copy();
        // 144 dots per inch expressed per metre: 144 / 0.0254 is about 5669.3, rounded to 5669,
        // which reads back as 144 logical DPI.
        dense.setDotsPerMeterY(qRound(144 / 0.0254));
        QCOMPARE(dense.logicalDpiY(), 144);
        const QString text = QStringLiteral("Keeps the models ready");
        const QFont font = tokens::rowDetailFont();

        TextMemo<int> memo(16);
        // An entry keyed by text, font and the plain device.
        memo.insert(TextMemoKey(text, font, plain), 1);
        const int *found = memo.find(TextMemoKey(text, font, plain));
        QVERIFY(found);
        QCOMPARE(*found, 1);
        // Each key below differs from the stored one in a single respect, pixel ratio, DPI or
        // font, and must find nothing.
        QVERIFY(!memo.find(TextMemoKey(text, font, doubled)));
        QVERIFY(!memo.find(TextMemoKey(text, font, dense)));
        QVERIFY(!memo.find(TextMemoKey(text, tokens::rowLabelFont(), plain)));

        // The natural width of one laid-out line on the plain device.
        const qreal plainWidth = laidOutLine(text, font, plain, Qt::LeftToRight).lineAt(0).naturalTextWidth();
        const qreal denseWidth = laidOutLine(text, font, dense, Qt::LeftToRight).lineAt(0).naturalTextWidth();
        // At 144 DPI the same point size takes more pixels, so the dense line must be over 1.4
        // times as wide; the message prints both widths.
        QVERIFY2(denseWidth > plainWidth * 1.4, qPrintable(QStringLiteral("%1 %2").arg(plainWidth).arg(denseWidth)));
        // One pixel more than the plain line's width holds it on one line on the plain device…
        const QList<WrappedLine> plainLines = wrapLines(text, font, plain, plainWidth + 1);
        QCOMPARE(plainLines.size(), 1);
        // …but the same width must wrap on the dense device.
        QVERIFY(wrapLines(text, font, dense, plainWidth + 1).size() > 1);
    }

    void textsShownAlikeDrawAsAlone_data()
    {
        // A line limit for each row; the row named whole passes 0.
        QTest::addColumn<int>("lines");
        QTest::newRow("cut at three lines") << 3;
        QTest::newRow("whole") << 0;
    }

    // Widgets showing the same text share its shaping and its measures: each still
    // measures and draws at its own width as it did alone, whatever width another one
    // broke the text at meanwhile.
    void textsShownAlikeDrawAsAlone()
    {
        QFETCH(int, lines);
        // The line count is written into the text so the two rows show different texts; the
        // newline forces a hard break.
        const QString text = QStringLiteral("Lines %1: move the cursor to the end of the paragraph, then read it "
                                            "back aloud\nand keep the second piece on a line of its own while "
                                            "the third one wraps over several lines of the narrow column")
                                 .arg(lines);
        const auto make = [&] {
            // Black text in a 12.5-point regular font, with 1.1 and the row's line count as the
            // other arguments.
            auto shown = std::make_unique<SelectableCutText>(tokens::systemFont(12.5, QFont::Normal), QColor(Qt::black),
                                                             1.1, lines);
            shown->setText(text);
            return shown;
        };
        const auto drawnAt = [](SelectableCutText &shown, int width) {
            // The height comes from heightForWidth at the given width before grabbing.
            shown.resize(width, shown.heightForWidth(width));
            return shown.grab().toImage();
        };
        const auto narrow = make();
        // The narrow text is drawn at 180 pixels first, alone, as the reference.
        const QImage alone = drawnAt(*narrow, 180);
        const int aloneHeight = narrow->heightForWidth(180);

        const auto wide = make();
        // The same text is then broken again at 420 pixels by another widget.
        const QImage wideDrawn = drawnAt(*wide, 420);
        if (lines == 0)
            QVERIFY(wide->heightForWidth(420) < aloneHeight); // whole, it takes fewer lines
        // After the wide widget has laid the text out, the narrow one must still measure and draw
        // exactly as before.
        QCOMPARE(narrow->heightForWidth(180), aloneHeight);
        QCOMPARE(drawnAt(*narrow, 180), alone);
        QCOMPARE(drawnAt(*wide, 420), wideDrawn);

        // One made afresh (a page built again) measures and draws as the first did.
        const auto again = make();
        // A third widget made afresh must match the first one's height and pixels at 180.
        QCOMPARE(again->heightForWidth(180), aloneHeight);
        QCOMPARE(drawnAt(*again, 180), alone);
    }

    void switchShowsNoText()
    {
        SettingsSwitch sw(QStringLiteral("Polish dictation"), false);
        // The hint is the track size plus 2 pixels on each side.
        QCOMPARE(sw.sizeHint(), SettingsSwitch::kTrackSize + QSize(4, 4));
        // The button text stays empty, so nothing is drawn next to the track, while label() keeps
        // the name.
        QVERIFY(sw.text().isEmpty());
        QCOMPARE(sw.label(), QStringLiteral("Polish dictation"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&sw);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Polish dictation"));
        // Exposed as checkable and unchecked to assistive technology.
        QVERIFY(iface->state().checkable);
        QVERIFY(!iface->state().checked);
        sw.setOn(true);
        // setOn updates the checked state at once, with no show or event loop needed.
        QVERIFY(iface->state().checked);
        // The switch's tint is a fixed colour, not a design token.
        QCOMPARE(SettingsSwitch::tintColor(), QColor(10, 132, 255));
    }

    // A click or Space flips the value at once and reports it; the knob follows.
    void switchFlips()
    {
        auto *sw = new SettingsSwitch(QStringLiteral("Polish dictation"), false);
        sw->setObjectName(QStringLiteral("writing-cleanup-enabled"));
        Host host(sw);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QSignalSpy toggled(sw, &QAbstractButton::toggled);
        // A click flips the value immediately and emits toggled once with the new value.
        QTest::mouseClick(sw, Qt::LeftButton);
        QVERIFY(sw->isOn());
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.last().first().toBool(), true);
        // The knob animates; QTRY polls until it reaches the on end at 1.0.
        QTRY_COMPARE(sw->knobPosition(), 1.0);

        sw->setFocus();
        // Space, with focus, flips it back and emits false.
        QTest::keyClick(sw, Qt::Key_Space);
        QVERIFY(!sw->isOn());
        QCOMPARE(toggled.count(), 2);
        QCOMPARE(toggled.last().first().toBool(), false);
        QTRY_COMPARE(sw->knobPosition(), 0.0);

        // The caller's value comes in without a click.
        sw->setOn(true);
        // setOn emits toggled when it changes the value…
        QCOMPARE(toggled.count(), 3);
        sw->setOn(true);
        // …and emits nothing when the value is already the one given.
        QCOMPARE(toggled.count(), 3);

        sw->setEnabled(false);
        // Disabled, the switch ignores the click and keeps its value.
        QTest::mouseClick(sw, Qt::LeftButton);
        QVERIFY(sw->isOn());

        // Owners show a stored value with the switch's signals blocked: the knob follows.
        {
            // The blocker suppresses toggled only inside this scope.
            const QSignalBlocker blocker(sw);
            sw->setOn(false);
        }
        // The knob still reaches the off end although no signal went out.
        QTRY_COMPARE(sw->knobPosition(), 0.0);
    }

    void hiddenSwitchLandsAtOnce()
    {
        // Made on, the knob starts at the on end.
        SettingsSwitch sw(QStringLiteral("Share analytics"), true);
        QCOMPARE(sw.knobPosition(), 1.0);
        sw.setOn(false);
        // The switch is never shown, so the knob jumps at once; a plain QCOMPARE, with no waiting,
        // checks it.
        QCOMPARE(sw.knobPosition(), 0.0);
    }
};

QUILLMERE_TEST_MAIN(TestSettingsComponents)
#include "tst_settingscomponents.moc"
