#include "TestSupport.h"
#include "components/ApplicationFilters.h"
#include "components/ApplicationLook.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/OutlinedButton.h"
#include "components/SettingsSidebarRowView.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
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
