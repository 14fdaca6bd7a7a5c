#include "CalibrationTestDoubles.h"
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "calibration/CalibrationFailureStateView.h"
#include "calibration/CalibrationOnlyView.h"
#include "calibration/CalibrationView.h"
#include "components/PrimaryButton.h"
#include "services/ApplicationTermination.h"

#include <QAbstractButton>

using namespace quillmere;
using namespace quillmere::testing;

class TestCalibrationOnlyView : public QObject
{
    Q_OBJECT

    QList<int> m_statuses;

private slots:
    void initTestCase()
    {
        FakePresenter::install();
        termination::setTerminationHandler([this](int status) { m_statuses << status; });
    }
    void cleanupTestCase()
    {
        termination::setTerminationHandler({});
        FullscreenPresenter::setFactory({});
    }
    void init()
    {
        m_statuses.clear();
        CalibrationOnlyView::resetAutoStartForTesting();
    }

    void autoStartsOncePerProcess()
    {
        ScopedApplicationActivation activation;
        CalibrationRunner runner;
        TestBackend backend;
        runner.setBackendOverrideForTesting(&backend);
        {
            CalibrationOnlyView view(&runner, QStringLiteral("/usr/bin/python3"), 0, QString(), QStringLiteral("/m"),
                                     std::nullopt);
            view.show();
            runNextTurn();
            QCOMPARE(backend.launches.size(), 1);
            QVERIFY(activation.fake.calls.contains(QStringLiteral("bringEveryWindowForward")));
            // Shown again: no second run of its own.
            view.hide();
            view.stage()->setStage(CalibrationStage::ready());
            view.show();
            runNextTurn();
            QCOMPARE(backend.launches.size(), 1);
            QCOMPARE(view.card()->readyText(), QStringLiteral("Preparing calibration\u2026"));
        }
        // A window made again in the same process: the flag is spent.
        CalibrationOnlyView again(&runner, QStringLiteral("/usr/bin/python3"), 0, QString(), QStringLiteral("/m"),
                                  std::nullopt);
        again.show();
        runNextTurn();
        QCOMPARE(backend.launches.size(), 1);
        // A retry after a failure starts a run all the same.
        backend.end(4);
        runNextTurn();
        QCOMPARE(again.card()->currentPanel(), CalibrationView::Panel::failed);
        again.card()->failureView()->retryButton()->click();
        runNextTurn();
        QCOMPARE(backend.launches.size(), 2);
    }

    void bridgeRequest_data()
    {
        QTest::addColumn<std::optional<QString>>("requestID");
        QTest::addColumn<bool>("attached");
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("given") << std::optional<QString>(QStringLiteral("B1D2")) << true;
    }

    void bridgeRequest()
    {
        QFETCH(std::optional<QString>, requestID);
        QFETCH(bool, attached);
        ScopedApplicationActivation activation;
        CalibrationRunner runner;
        TestBackend backend;
        runner.setBackendOverrideForTesting(&backend);
        CalibrationOnlyView view(&runner, QStringLiteral("/usr/bin/python3"), 0, QString(), QStringLiteral("/m"),
                                 requestID);
        view.show();
        runNextTurn();
        QCOMPARE(view.didStartBridgeAttachment(), attached);
        // The runtime's own run is followed: the card starts none of its own.
        QCOMPARE(backend.launches.size(), attached ? 0 : 1);
        QCOMPARE(view.stage()->stage(), CalibrationStage::calibrating());
        view.hide();
        view.show();
        QCOMPARE(view.didStartBridgeAttachment(), attached);
    }

    void endsTheProcessWithItsStatus()
    {
        ScopedApplicationActivation activation;
        CalibrationRunner runner;
        TestBackend backend;
        runner.setBackendOverrideForTesting(&backend);
        CalibrationOnlyView view(&runner, QStringLiteral("/usr/bin/python3"), 0, QString(), QStringLiteral("/m"),
                                 std::nullopt);
        view.show();
        runNextTurn();
        backend.end(5);
        runNextTurn();
        QCOMPARE(view.card()->currentPanel(), CalibrationView::Panel::failed);
        view.card()->failureView()->backButton()->click();
        QCOMPARE(m_statuses, QList<int>{1});
        view.card()->startCalibrationFromView();
        runNextTurn();
        backend.end(0);
        runNextTurn();
        QTRY_COMPARE(m_statuses, (QList<int>{1, 0}));
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationOnlyView)
#include "tst_calibrationonlyview.moc"
