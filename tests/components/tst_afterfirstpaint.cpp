#include "TestSupport.h"
#include "components/AfterFirstPaint.h"
#include "platform/QuitRequest.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>

using namespace quillmere;

namespace {

class CountingWindow : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Once this has returned, what the events handled so far queued has run too.
bool turnsOver()
{
    bool passed = false;
    QMetaObject::invokeMethod(
        qApp, [&passed] { passed = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&passed] { return passed; });
}

} // namespace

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

    // A window exposed with its updates off has not painted: the work waits for the paint
    // that comes once they are back on, also for a view made while they were off.
    void waitsForTheUpdatesOfItsWindow_data()
    {
        QTest::addColumn<bool>("viewMadeWhileOff");
        QTest::newRow("view made before the window shows") << false;
        QTest::newRow("view made once the window is exposed") << true;
    }

    void waitsForTheUpdatesOfItsWindow()
    {
        QFETCH(bool, viewMadeWhileOff);
        CountingWindow window;
        window.resize(200, 100);
        int paintsAtWork = -1;
        const auto work = [&] { paintsAtWork = window.paints; };
        if (!viewMadeWhileOff)
            new AfterFirstPaint(&window, work);
        window.setUpdatesEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (viewMadeWhileOff) {
            auto *child = new QWidget(&window);
            child->show();
            new AfterFirstPaint(child, work);
        }
        QVERIFY(turnsOver());
        QCOMPARE(window.paints, 0);
        QCOMPARE(paintsAtWork, -1);

        window.setUpdatesEnabled(true);
        QTRY_VERIFY(paintsAtWork != -1);
        QVERIFY(paintsAtWork >= 1);
    }
};

QUILLMERE_TEST_MAIN(TestAfterFirstPaint)
#include "tst_afterfirstpaint.moc"
