#include "AppProcess.h"
#include "TestSupport.h"
#include "runtime_files/SharedPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// The "step" of every "onboarding_step_viewed" in the telemetry queue, in order.
QStringList stepsViewed()
{
    QStringList steps;
    QFile file(paths::pendingAnalyticsEventsFileURL());
    if (!file.open(QIODevice::ReadOnly))
        return steps;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonArray events = QJsonDocument::fromJson(line).object().value(QStringLiteral("events")).toArray();
        for (const auto &value : events) {
            const QJsonObject event = value.toObject();
            if (event.value(QStringLiteral("event")) == QLatin1String("onboarding_step_viewed"))
                steps << event.value(QStringLiteral("properties")).toObject().value(QStringLiteral("step")).toString();
        }
    }
    return steps;
}

} // namespace

// A new user's first launch, through the built executable: the application presents
// and activates its window several times after launch and again on each reopen, and
// none of that is a new appearance of the first step.
class TestLaunchAppearance : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(paths::runtimeCacheDirectory()).removeRecursively();
        QDir(AppProcess::socketFolder()).removeRecursively();
    }

    void aStandaloneLaunchViewsTheFirstStepOnce()
    {
        AppProcess app({});
        QVERIFY(app.waitUntilListening());
        QTRY_COMPARE_WITH_TIMEOUT(stepsViewed(), QStringList{"setup"}, 30000);
        // A second bare launch is a reopen: the window is presented all over again.
        AppProcess reopen({});
        QVERIFY(reopen.finishedWith(0, 15000));
        // Through the whole presentation schedule (its last pass 1 s after the reopen).
        QVERIFY(!app.process().waitForFinished(2000));
        QCOMPARE(stepsViewed(), QStringList{"setup"});
        ::kill(pid_t(app.process().processId()), SIGTERM);
        QVERIFY(app.finishedWith(0));
        QCOMPARE(stepsViewed(), QStringList{"setup"}); // what the quit wrote included
    }
};

QUILLMERE_TEST_MAIN(TestLaunchAppearance)
#include "tst_launchappearance.moc"
