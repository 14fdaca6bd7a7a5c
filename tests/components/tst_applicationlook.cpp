#include "TestSupport.h"
#include "components/ApplicationFilters.h"
#include "components/ApplicationLook.h"
#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/OutlinedButton.h"
#include "components/SettingsSidebarRowView.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

using namespace quillmere;

namespace {

QWidget *visibleTopLevel(const char *className)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits(className))
            return widget;
    }
    return nullptr;
}

// The colours a popup is actually drawn in: its background and foreground roles.
void verifyDark(const QWidget *popup)
{
    const QPalette palette = popup->palette();
    const QColor background = palette.color(popup->backgroundRole());
    QVERIFY2(background == tokens::appBackground() || background == tokens::surfaceRaised(),
             qPrintable(background.name()));
    QCOMPARE(palette.color(popup->foregroundRole()), tokens::textPrimary());
}

} // namespace

class TestApplicationLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyApplicationLook();
        applicationfilters::install();
    }

    void popupsTakeTheDarkPalette()
    {
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QMenu menu;
        menu.addAction(QStringLiteral("Default (Studio Cam)"))->setCheckable(true);
        menu.popup(window.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu.isVisible());
        verifyDark(&menu);
        QCOMPARE(menu.palette().color(QPalette::Window), tokens::appBackground());
        menu.close();
        // Menus, parented to a control as the device and row menus are, draw in the text family.
        QMenu rowMenu(&window);
        rowMenu.addAction(QStringLiteral("Delete"));
        rowMenu.popup(window.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(rowMenu.isVisible());
        QCOMPARE(rowMenu.font().family(), QString::fromLatin1(tokens::kTextFamily));
        QCOMPARE(rowMenu.font().pointSizeF(), tokens::menuFont().pointSizeF());
        rowMenu.close();

        QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), QStringLiteral("Include this monitor"), &window);
        QWidget *tip = nullptr;
        QTRY_VERIFY((tip = visibleTopLevel("QTipLabel")));
        QCOMPARE(tip->palette().color(QPalette::ToolTipBase), tokens::surfaceRaised());
        QCOMPARE(tip->palette().color(QPalette::ToolTipText), tokens::textPrimary());
        verifyDark(tip);
        QToolTip::hideText();

        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Calibration failed"), QStringLiteral("Try again."),
                          QMessageBox::Ok, &window);
        alert.open();
        QTRY_VERIFY(alert.isVisible());
        QCOMPARE(alert.palette().color(QPalette::Window), tokens::appBackground());
        QCOMPARE(alert.palette().color(QPalette::WindowText), tokens::textPrimary());
        QCOMPARE(alert.palette().color(QPalette::ButtonText), tokens::textPrimary());
        alert.close();
    }

    // A tooltip longer than a readable line is shown wrapped at a readable measure, in the
    // dark palette and whole on the screen, wherever the pointer is: a control's own
    // tooltip and one a control answers for the part under the pointer alike. A short
    // one stays the plain line it was.
    void longTooltipsWrapOnScreen_data()
    {
        QTest::addColumn<bool>("ownTip");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPointF>("at"); // where the pointer is, as a fraction of the screen
        QTest::addColumn<bool>("wraps");
        // Wider than the screen (which Qt wraps at its width by itself), and one no wider than
        // the window but a quarter wider than a readable line.
        const QString detail = QStringLiteral("Use instead of \u201C") +
                               QStringLiteral("kubernetes control plane ").repeated(14) +
                               QStringLiteral("\u201D \u00B7 3 corrections \u00B7 2 uses \u00B7 Terminal");
        const QFontMetrics metrics(QToolTip::font());
        QString line = QStringLiteral("In On-Demand mode, Whisper and Q7 stay ready briefly, then release memory.");
        while (metrics.horizontalAdvance(line) < metrics.averageCharWidth() * 80 * 5 / 4)
            line += QStringLiteral(" Automatic adapts to this computer.");
        QTest::newRow("own tip, middle") << true << line << QPointF(0.5, 0.5) << true;
        QTest::newRow("own tip, bottom right") << true << line << QPointF(0.99, 0.99) << true;
        QTest::newRow("own tip wider than the screen") << true << detail << QPointF(0.5, 0.5) << true;
        QTest::newRow("part's tip, top left") << false << line << QPointF(0.0, 0.0) << true;
        QTest::newRow("part's tip, bottom right") << false << line << QPointF(0.99, 0.99) << true;
        QTest::newRow("part's tip wider than the screen") << false << detail << QPointF(0.99, 0.99) << true;
        QTest::newRow("lines of their own")
            << false << QStringLiteral("First line\n") + line << QPointF(0.3, 0.6) << true;
        QTest::newRow("short own tip") << true << QStringLiteral("Report transcript") << QPointF(0.5, 0.5) << false;
        QTest::newRow("short part's tip") << false << QStringLiteral("Kubectl") << QPointF(0.5, 0.5) << false;
    }
    void longTooltipsWrapOnScreen()
    {
        QFETCH(bool, ownTip);
        QFETCH(QString, text);
        QFETCH(QPointF, at);
        QFETCH(bool, wraps);
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = window.screen()->geometry();
        QVERIFY(QFontMetrics(QToolTip::font()).averageCharWidth() * 100 < screen.width());
        const QPoint global(screen.left() + int(at.x() * (screen.width() - 1)),
                            screen.top() + int(at.y() * (screen.height() - 1)));
        if (ownTip) {
            window.setToolTip(text);
            QHelpEvent help(QEvent::ToolTip, window.mapFromGlobal(global), global);
            QApplication::sendEvent(&window, &help);
        } else {
            QHelpEvent help(QEvent::ToolTip, window.mapFromGlobal(global), global);
            cuttext::showTipAt(&window, help, text, window.rect());
        }
        QWidget *tip = nullptr;
        QTRY_VERIFY((tip = visibleTopLevel("QTipLabel")));
        verifyDark(tip);
        const QFontMetrics metrics(QToolTip::font());
        const int readable = metrics.averageCharWidth() * 80;
        const QString shown = static_cast<QLabel *>(tip)->text();
        QVERIFY2(
            screen.contains(tip->frameGeometry()),
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(tip->x()).arg(tip->y()).arg(tip->width()).arg(tip->height())));
        if (wraps) {
            // Wrapped at a comfortable measure, not a narrow column: no wider than the readable
            // line and its margins, no narrower than some 50 characters, in lines enough for it.
            QVERIFY2(tip->width() <= readable + 20, qPrintable(QString::number(tip->width())));
            QVERIFY2(tip->width() >= metrics.averageCharWidth() * 50, qPrintable(QString::number(tip->width())));
            QVERIFY2(tip->height() >= 2 * metrics.lineSpacing(), qPrintable(QString::number(tip->height())));
            QVERIFY(shown.contains(QStringLiteral("stay ready")) || shown.contains(QStringLiteral("control plane")));
        } else {
            QCOMPARE(shown, text);
            QVERIFY2(tip->height() < 2 * metrics.lineSpacing() + 10, qPrintable(QString::number(tip->height())));
        }
        QToolTip::hideText();
        QTRY_VERIFY(!visibleTopLevel("QTipLabel"));
        // The property keeps the plain text, which accessibility reads.
        if (ownTip)
            QCOMPARE(window.toolTip(), text);
    }

    // The ring follows how focus arrived: a click or the window's first focus shows
    // none, Tab shows it, and a later click on the ringed control takes it away.
    void focusRingOnlyForKeyboardFocus()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *first = new SettingsSidebarRowView(QStringLiteral("house"), QStringLiteral("Home"), 14, true, true);
        auto *second = new OutlinedButton(QStringLiteral("Edit"));
        layout->addWidget(first);
        layout->addWidget(second);
        window.resize(260, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus(Qt::ActiveWindowFocusReason);
        QTRY_VERIFY(first->hasFocus());
        QVERIFY(!focusring::isVisible(first));

        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QVERIFY(focusring::isVisible(second));
        QVERIFY(second->interaction().focused);

        QTest::keyClick(second, Qt::Key_Backtab);
        QTRY_VERIFY(first->hasFocus());
        QVERIFY(focusring::isVisible(first));
        QVERIFY(!focusring::isVisible(second));

        // A click on the ringed control keeps its focus and drops the ring.
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(first->hasFocus());
        QVERIFY(!focusring::isVisible(first));

        QTest::mouseClick(second, Qt::LeftButton);
        QTRY_VERIFY(second->hasFocus());
        QVERIFY(!focusring::isVisible(second));
        QVERIFY(!second->interaction().focused);
    }
};

QUILLMERE_TEST_MAIN(TestApplicationLook)
#include "tst_applicationlook.moc"
