/*
 * Checks DeviceDiscovery against a fake capture-device list installed by ScopedCaptureDevices,
 * whose search counter shows how many searches actually ran. Construction only schedules a search,
 * and refresh calls made while a search is pending or running merge into it. Results come out as
 * four change signals in a fixed order, then isSearching turns false and devicesRefreshed fires.
 * Destroying the object mid-search must suppress every signal. A last case compares the
 * synchronous discoverCaptureDevices snapshot over the real Qt backend with what DeviceDiscovery
 * publishes.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/QtCaptureDevices.h"
#include "services/DeviceDiscovery.h"

#include <QSignalSpy>

using namespace quillmere;
using namespace std::chrono_literals;
using namespace quillmere::testing;

class TestDeviceDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void burstMakesOneSearchPublishedInOrder()
    {
        ScopedCaptureDevices devices;
        devices.fake.cameraList = {{QStringLiteral("c1"), QStringLiteral("Built-in")},
                                   {QStringLiteral("c2"), QStringLiteral("USB Cam")}};
        devices.fake.microphoneList = {{QStringLiteral("m1"), QStringLiteral("Headset")}};
        // The default camera is the second entry, so the published default name must come from the
        // default device and not from the first list item.
        devices.fake.defaultCameraDevice = devices.fake.cameraList[1];
        devices.fake.defaultMicDevice = devices.fake.microphoneList[0];

        DeviceDiscovery discovery; // starts the first search
        // Before it publishes: empty lists and the fallback names; nothing searched yet.
        QVERIFY(discovery.cameras().isEmpty());
        QCOMPARE(discovery.defaultCameraName(), QStringLiteral("System camera"));
        QCOMPARE(discovery.defaultMicName(), QStringLiteral("System mic"));
        // Zero here shows the constructor does not search inline; its search waits for the event
        // loop.
        QCOMPARE(devices.fake.searches, 0);

        QStringList order;
        connect(&discovery, &DeviceDiscovery::camerasChanged, [&] { order << "cameras"; });
        connect(&discovery, &DeviceDiscovery::microphonesChanged, [&] { order << "microphones"; });
        connect(&discovery, &DeviceDiscovery::defaultCameraNameChanged, [&] { order << "defaultCameraName"; });
        connect(&discovery, &DeviceDiscovery::defaultMicNameChanged, [&] {
            order << "defaultMicName";
            QVERIFY(discovery.isSearching()); // the guard clears after the last value
        });
        QSignalSpy done(&discovery, &DeviceDiscovery::devicesRefreshed);
        // Two back-to-back refreshes while the constructor's search is still pending; the counter
        // check below expects all three requests to merge into one search.
        discovery.refreshDevices();
        discovery.refreshDevices();
        QVERIFY(done.wait());
        QCOMPARE(devices.fake.searches, 1);
        QCOMPARE(order, (QStringList{"cameras", "microphones", "defaultCameraName", "defaultMicName"}));
        QCOMPARE(discovery.cameras(), devices.fake.cameraList);
        QCOMPARE(discovery.defaultCameraName(), QStringLiteral("USB Cam"));
        QCOMPARE(discovery.defaultMicName(), QStringLiteral("Headset"));
        QVERIFY(!discovery.isSearching());

        // A new search once the first ended; a default the lists lack still names itself.
        devices.fake.cameraList.clear();
        // The default's ID "x" is in neither list, yet its name is still published instead of the
        // fallback.
        devices.fake.defaultCameraDevice = platform::CaptureDevice{QStringLiteral("x"), QStringLiteral("Hidden")};
        discovery.refreshDevices();
        QVERIFY(done.wait());
        QCOMPARE(devices.fake.searches, 2);
        QVERIFY(discovery.cameras().isEmpty());
        QCOMPARE(discovery.defaultCameraName(), QStringLiteral("Hidden"));
    }

    void refreshDuringSlowSearchIsDropped()
    {
        ScopedCaptureDevices devices;
        // The fake search takes 150 ms, so the refresh fired at 50 ms lands while it is still
        // running and must be ignored rather than queued.
        devices.fake.slowMs = 150;
        DeviceDiscovery discovery;
        QSignalSpy done(&discovery, &DeviceDiscovery::devicesRefreshed);
        QTimer::singleShot(50, &discovery, [&] { discovery.refreshDevices(); });
        QVERIFY(done.wait());
        // Flushes any queued late emission, so a second devicesRefreshed would show up in the spy
        // count.
        QCoreApplication::processEvents();
        QCOMPARE(devices.fake.searches, 1);
        QCOMPARE(done.size(), 1);
    }

    void ownerDestroyedMidSearch()
    {
        ScopedCaptureDevices devices;
        devices.fake.slowMs = 100;
        devices.fake.cameraList = {{QStringLiteral("c1"), QStringLiteral("Cam")}};
        auto *discovery = new DeviceDiscovery;
        bool published = false;
        connect(discovery, &DeviceDiscovery::camerasChanged, [&] { published = true; });
        // Deletion at 30 ms falls inside the 100 ms fake search; QTRY_COMPARE confirms that the
        // search did start.
        QTimer::singleShot(30, [&] { delete discovery; });
        QTRY_COMPARE(devices.fake.searches, 1);
        // Waits past the search's end to show that no signal reaches the deleted object's
        // connections, so published stays false.
        testing::expectNothingWithin(200ms);
        QVERIFY(!published);

        // Destroyed before its search ran: no search at all.
        const int before = devices.fake.searches;
        // Created and deleted before the event loop runs, so its deferred search never starts.
        delete new DeviceDiscovery;
        testing::expectNothingWithin(20ms);
        QCOMPARE(devices.fake.searches, before);
    }

    void qtFormOffscreen()
    {
        // No devices on a build machine: empty lists (or the machine's) and the fallbacks.
        const platform::QtCaptureDevices system;
        // Reference result from the real Qt backend; its contents depend on the machine, so the
        // fallback names are checked only when nothing is found.
        const CaptureDeviceSnapshot snapshot = discoverCaptureDevices(system);
        if (snapshot.cameras.isEmpty() && !system.defaultCamera())
            QCOMPARE(snapshot.defaultCameraName, QStringLiteral("System camera"));
        if (snapshot.microphones.isEmpty() && !system.defaultMicrophone())
            QCOMPARE(snapshot.defaultMicName, QStringLiteral("System mic"));
        for (const auto &camera : snapshot.cameras)
            QVERIFY(!camera.uniqueID.isEmpty());
        // The same through the helper program, which starts the media backend afresh.
        DeviceDiscovery discovery;
        QSignalSpy done(&discovery, &DeviceDiscovery::devicesRefreshed);
        // The helper-program search can be slow, so the wait uses the class's own timeout instead
        // of QSignalSpy's default.
        QVERIFY(done.wait(int(DeviceDiscovery::kSearchTimeout.count())));
        QCOMPARE(discovery.cameras(), snapshot.cameras);
        QCOMPARE(discovery.microphones(), snapshot.microphones);
        QCOMPARE(discovery.defaultCameraName(), snapshot.defaultCameraName);
    }
};

QUILLMERE_TEST_MAIN(TestDeviceDiscovery)
#include "tst_devicediscovery.moc"
