#include "TestSupport.h"
#include "platform/Screens.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QGuiApplication>
#include <QScreen>

using namespace quillmere;

// Runs on the offscreen platform with two screens laid out by
// fixtures/screens/two_screens.json: the primary 1470x956 at the desktop origin and
// a 2560x1440 screen to its right whose top is 568 above the primary's.
class TestQtScreens : public QObject
{
    Q_OBJECT

private slots:
    void screensOfTheWindowingSystem()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);

        const QList<platform::ScreenDescription> screens = platform::QtScreenSource().screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.at(0).name, QStringLiteral("Built-in"));
        QVERIFY(screens.at(0).isPrimary);
        QVERIFY(!screens.at(1).isPrimary);

        const QList<CalibrationConnectedDisplay> displays = connectedCalibrationDisplays();
        const QList<CalibrationConnectedDisplay> expected{
            {QString::number(fnv1a32(QStringLiteral("Built-in"))), QStringLiteral("Built-in"), 0, 0, 1470, 956, true},
            {QString::number(fnv1a32(QStringLiteral("External"))), QStringLiteral("External"), 1470, 84, 2560, 1440,
             false},
        };
        QCOMPARE(displays, expected);
    }
};

QUILLMERE_TEST_MAIN(TestQtScreens)
#include "tst_qtscreens.moc"
