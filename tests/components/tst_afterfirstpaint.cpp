#include "TestSupport.h"
#include "components/AfterFirstPaint.h"
#include "platform/QuitRequest.h"

#include <QScopeGuard>
#include <QTest>
#include <QWidget>

using namespace quillmere;

class TestAfterFirstPaint : public QObject
{
    Q_OBJECT

private slots:
    // The work runs once after the first paint, unless a quit is asked for before it
    // runs (before the window shows, or between its paint and the queued work).
    void runsOnceUnlessQuitting_data()
    {
        QTest::addColumn<QString>("quit"); // "", "before show", "after show"
        QTest::addColumn<int>("runs");
        QTest::newRow("no quit") << QString() << 1;
        QTest::newRow("quit before show") << QStringLiteral("before show") << 0;
        QTest::newRow("quit after show") << QStringLiteral("after show") << 0;
    }

    void runsOnceUnlessQuitting()
    {
        QFETCH(QString, quit);
        QFETCH(int, runs);
        const auto clear = qScopeGuard([] { platform::clearQuitRequested(); });

        QWidget window;
        window.resize(200, 100);
        int ran = 0;
        new AfterFirstPaint(&window, [&ran] { ++ran; });
        if (quit == QLatin1String("before show"))
            platform::setQuitRequested();
        window.show();
        if (quit == QLatin1String("after show"))
            platform::setQuitRequested();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Queued after the work: once it has run, so has the work (or its skipping).
        bool passed = false;
        QMetaObject::invokeMethod(
            &window, [&passed] { passed = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(passed);
        QCOMPARE(ran, runs);
        // A later exposure, also once the quit is over, brings no second run.
        platform::clearQuitRequested();
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        passed = false;
        QMetaObject::invokeMethod(
            &window, [&passed] { passed = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(passed);
        QCOMPARE(ran, runs);
    }
};

QUILLMERE_TEST_MAIN(TestAfterFirstPaint)
#include "tst_afterfirstpaint.moc"
