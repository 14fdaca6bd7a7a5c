/*
 * Checks the rule that places a sheet dialog over its window, first as the pure function
 * sheet::frameOver on a fixed desktop, then through sheet::open on real widgets. The pure cases
 * pass a window rect, a sheet size and the available area, and compare the exact frame. The live
 * cases build a dialog through a factory column, open it, and compare its frame with what
 * frameOver gives for the window's current frame and screen. They check it at the first show and
 * again after the window moves.
 */
#include "TestSupport.h"
#include "components/Sheet.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <functional>

using namespace quillmere;

namespace {

using MakeSheet = std::function<QDialog *(QWidget *window)>;

} // namespace

// Registers the std::function factory as a metatype so it can be stored in a QTest data column.
Q_DECLARE_METATYPE(MakeSheet)

class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    // A desktop of 1470x956 with a panel 28 high along its top: the sheet's frame is centred
    // on its window's, and moved only as far as keeps it within the available area.
    void frameOverItsWindow_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QSize>("sheet");
        QTest::addColumn<QRect>("expected");
        const QSize composer(544, 488);
        // Centred: x = 300 + 760/2 - 544/2 = 408, y = 200 + 520/2 - 488/2 = 216.
        QTest::newRow("window in the middle") << QRect(300, 200, 760, 520) << composer << QRect(408, 216, 544, 488);
        QTest::newRow("window at the top, under the panel")
            << QRect(300, 28, 760, 520) << composer << QRect(408, 44, 544, 488);
        // Centring gives y = 260 - 244 = 16, which is above the panel, so the frame is pushed down
        // to the area's top, 28.
        QTest::newRow("window over the panel") << QRect(300, 0, 760, 520) << composer << QRect(408, 28, 544, 488);
        // Centring gives y = 960 - 244 = 716; the lowest top that still fits is 28 + 928 - 488 =
        // 468.
        QTest::newRow("window past the bottom") << QRect(300, 700, 760, 520) << composer << QRect(408, 468, 544, 488);
        // Centring gives x = 1480 - 272 = 1208; the rightmost left edge that fits is 1470 - 544 =
        // 926.
        QTest::newRow("window past the right edge")
            << QRect(1100, 200, 760, 520) << composer << QRect(926, 216, 544, 488);
        QTest::newRow("window past the left edge") << QRect(-500, 200, 760, 520) << composer << QRect(0, 216, 544, 488);
        QTest::newRow("sheet larger than the window")
            << QRect(400, 300, 400, 300) << composer << QRect(328, 206, 544, 488);
        // The height is cut to the area's 928, so the frame starts at the area's top.
        QTest::newRow("sheet taller than the screen")
            << QRect(300, 200, 760, 520) << QSize(544, 1200) << QRect(408, 28, 544, 928);
        QTest::newRow("sheet larger than the screen")
            << QRect(300, 200, 760, 520) << QSize(2000, 1200) << QRect(0, 28, 1470, 928);
        // Centring gives x = 3108 and y = -900 + 260 - 244 = -884, and both are then clamped into
        // the area.
        QTest::newRow("window off the screen") << QRect(3000, -900, 760, 520) << composer << QRect(926, 28, 544, 488);
    }

    void frameOverItsWindow()
    {
        QFETCH(QRect, window);
        QFETCH(QSize, sheet);
        QFETCH(QRect, expected);
        const QRect available(0, 28, 1470, 928);
        const QRect frame = sheet::frameOver(window, sheet, available);
        QCOMPARE(frame, expected);
        QVERIFY(available.contains(frame));
        // The frame only has to stay inside the window when the window itself lies in the area and
        // is at least as large as the sheet. Otherwise, clamping or the sheet's own size can take
        // the frame outside the window.
        if (available.contains(window) && window.width() >= sheet.width() && window.height() >= sheet.height())
            QVERIFY(window.contains(frame));
    }

    // A real sheet opened over a window near the screen's top edge lands where the rule
    // puts it, also one that measures itself only as it shows (a message box) and one
    // taller than the screen.
    void openPlacesTheSheet_data()
    {
        QTest::addColumn<MakeSheet>("makeSheet");
        QTest::addColumn<QPoint>("windowAt");
        QTest::newRow("fixed size, window at the top") << MakeSheet([](QWidget *window) {
            auto *dialog = new QDialog(window);
            dialog->setFixedSize(544, 488);
            return dialog;
        }) << QPoint(100, 0);
        QTest::newRow("fixed size, window lower") << MakeSheet([](QWidget *window) {
            auto *dialog = new QDialog(window);
            dialog->setFixedSize(544, 488);
            return dialog;
        }) << QPoint(40, 60);
        // Taller than the screen (800x800 offscreen): cut down to it.
        QTest::newRow("taller than the screen") << MakeSheet([](QWidget *window) {
            auto *dialog = new QDialog(window);
            dialog->setFixedSize(544, 900);
            return dialog;
        }) << QPoint(40, 60);
        // A message box settles its size only as it is shown, so its frame can only be judged
        // after open.
        QTest::newRow("message box") << MakeSheet([](QWidget *window) -> QDialog * {
            return new QMessageBox(QMessageBox::Warning, QStringLiteral("Calibration failed"),
                                   QStringLiteral("Calibration failed"), QMessageBox::Ok, window);
        }) << QPoint(40, 60);
    }

    void openPlacesTheSheet()
    {
        QFETCH(MakeSheet, makeSheet);
        QFETCH(QPoint, windowAt);
        QWidget window;
        window.setGeometry(QRect(windowAt, QSize(620, 520)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog *dialog = makeSheet(&window);
        sheet::open(dialog);
        QVERIFY(dialog->isVisible());
        // Recomputed on each call from live geometry, because the dialog's size and the window's
        // position can both change after open.
        const auto expected = [&] {
            return sheet::frameOver(window.frameGeometry(), dialog->frameGeometry().size(),
                                    window.screen()->availableGeometry());
        };
        // Polls until the frame matches, because the placement may take effect only after pending
        // events are processed.
        QTRY_COMPARE(dialog->frameGeometry(), expected());
        const QRect available = window.screen()->availableGeometry();
        QVERIFY(available.contains(dialog->frameGeometry()));
        // A sheet as tall as the window, or taller, cannot fit inside it, so containment is
        // checked only for shorter ones.
        if (dialog->height() < window.height())
            QVERIFY(window.frameGeometry().contains(dialog->frameGeometry()));
        // Each time it is shown again.
        dialog->hide();
        // The window moves while the sheet is hidden, and the test waits for the move, so the next
        // show has to place the sheet afresh against the new frame.
        window.move(windowAt + QPoint(30, 20));
        QTRY_COMPARE(window.frameGeometry().topLeft(), windowAt + QPoint(30, 20));
        dialog->show();
        QTRY_COMPARE(dialog->frameGeometry(), expected());
        QVERIFY(available.contains(dialog->frameGeometry()));
        delete dialog;
    }
};

QUILLMERE_TEST_MAIN(TestSheet)
#include "tst_sheet.moc"
