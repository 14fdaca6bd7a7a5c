/*
 * Tests the calibration status helpers: the rule that decides whether a stored calibration still
 * fits a connected display, loading a status snapshot from a manifest folder or from a single
 * legacy model file, the display text for stored dates, and the state labels, tints and snapshot
 * queries. The small helpers build connected displays, manifest entries and one-line summaries, so
 * each data row can state its expected result compactly. initTestCase fixes the time zone and the
 * default locale before anything else runs, because the date text rows depend on both.
 */
#include "TestSupport.h"
#include "calibration/CalibrationStatus.h"
#include "components/DesignTokens.h"
#include "settings/devices/CalibrationStatusTint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <sys/time.h>

using namespace quillmere;

using Displays = QList<CalibrationConnectedDisplay>;

namespace {

// Builds a connected display at (x, 0) named "Screen <id>". Manifest entries are named "Old <id>",
// so snapshots() can tell whether a status took its name from the live display or from the stored
// entry.
CalibrationConnectedDisplay display(const char *id, int x, int w, int h, bool primary)
{
    return {QString::fromLatin1(id), QStringLiteral("Screen %1").arg(QLatin1String(id)), x, 0, w, h, primary};
}

// Builds one manifest display object as JSON bytes, with origin (5, -7), is_primary false and a
// fixed calibrated_at. The broken rows change fields by plain text replacement. extra is pasted
// before the closing brace, so it must begin with a comma, as in ", \"extra\": true".
QByteArray entry(const char *id, int w, int h, const char *extra = "")
{
    return QStringLiteral(R"({"display_id": "%1", "display_name": "Old %1", "origin_x": 5, "origin_y": -7, )"
                          R"("width_px": %2, "height_px": %3, "is_primary": false, "calibrated_at": )"
                          R"("2026-03-04T10:00:00Z"%4})")
        .arg(QLatin1String(id))
        .arg(w)
        .arg(h)
        .arg(QLatin1String(extra))
        .toUtf8();
}

// "id:state:connected" for each status, in order.
QStringList summary(const QList<HomeCalibrationDisplayStatus> &statuses)
{
    QStringList lines;
    for (const auto &status : statuses)
        lines << QStringLiteral("%1:%2:%3").arg(status.displayID, status.state, status.connected ? "c" : "d");
    return lines;
}

} // namespace

class TestCalibrationStatus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Sets the zone before any date is formatted. tzset makes the C library read TZ again, and
        // the zulu row expects 03:30 UTC to fall on the previous local day.
        qputenv("TZ", "America/Los_Angeles");
        ::tzset();
        // Month names in the dateText rows come from the default locale, so it is fixed to US
        // English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void sizeRule_data()
    {
        QTest::addColumn<QList<qint64>>("sizes"); // stored w, h, connected w, h
        QTest::addColumn<bool>("fits");
        QTest::newRow("within 2") << QList<qint64>{1920, 1080, 1918, 1080} << true;
        QTest::newRow("same aspect") << QList<qint64>{1920, 1080, 1280, 720} << true;
        // 1920/1080 is about 1.7778 and 1600/903 is about 1.7719. That is a gap of about 0.33 %,
        // inside the half-percent tolerance that the row name states.
        QTest::newRow("aspect within half a percent") << QList<qint64>{1920, 1080, 1600, 903} << true;
        // 1.778 against 1.6 is far outside the tolerance, even though the widths match exactly.
        QTest::newRow("another aspect") << QList<qint64>{1920, 1080, 1920, 1200} << false;
        // A zero or negative side on either display never fits.
        QTest::newRow("stored width 0") << QList<qint64>{0, 1080, 1920, 1080} << false;
        QTest::newRow("connected height negative") << QList<qint64>{1920, 1080, 1920, -1} << false;
        QTest::newRow("portrait against landscape") << QList<qint64>{1080, 1920, 1920, 1080} << false;
        // Each stored side is 2^62, so multiplying it by a connected side of 1000 would exceed
        // qint64. The rule must still see both as squares and report a fit.
        QTest::newRow("huge stored size, no overflow")
            << QList<qint64>{Q_INT64_C(4611686018427387904), Q_INT64_C(4611686018427387904), 1000, 1000} << true;
    }

    void sizeRule()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, fits);
        QCOMPARE(calibrationSizeStillFits(sizes[0], sizes[1], sizes[2], sizes[3]), fits);
    }

    void snapshots_data()
    {
        QTest::addColumn<QString>("kind"); // "none", "blank", "dir" (manifest below), "dir-empty"
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<int>("connectedCount");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("saved");

        // A blank or missing path means nothing is saved. A folder with a missing or unreadable
        // manifest counts as saved, but its status is unavailable.
        const QStringList needs{"1:needs_calibration:c", "2:needs_calibration:c"};
        const QStringList unavailable{"1:status_unavailable:c", "2:status_unavailable:c"};
        QTest::newRow("blank path") << "blank" << QByteArray() << 2 << needs << false;
        QTest::newRow("nothing at the path") << "none" << QByteArray() << 2 << needs << false;
        QTest::newRow("no manifest") << "dir-empty" << QByteArray() << 2 << unavailable << true;
        // Any of these faults marks every connected display status_unavailable rather than
        // dropping only the bad entry. They cover invalid JSON, wrong shapes, 0 given for a bool,
        // fractional or out-of-range sizes, a second calibrated_at key holding a number, and a
        // repeated display_id.
        const QList<std::pair<const char *, QByteArray>> broken{
            {"empty", ""},
            {"truncated", "{\"displays\": [" + entry("1", 1920, 1080)},
            {"not an object", "[]"},
            {"displays not an array", "{\"displays\": {}}"},
            {"missing key", "{\"displays\": [{\"display_id\": \"1\"}]}"},
            {"wrong type",
             "{\"displays\": [" + entry("1", 1920, 1080).replace("\"is_primary\": false", "\"is_primary\": 0") + "]}"},
            {"fractional size", "{\"displays\": [" + entry("1", 1920, 1080).replace("1920", "1920.5") + "]}"},
            {"huge integer", "{\"displays\": [" + entry("1", 1920, 1080).replace("1920", "1e300") + "]}"},
            {"date not a string", "{\"displays\": [" + entry("1", 1920, 1080, ", \"calibrated_at\": 5") + "]}"},
            {"duplicate id", "{\"displays\": [" + entry("1", 1920, 1080) + "," + entry("1", 1280, 720) + "]}"},
        };
        for (const auto &[name, bytes] : broken)
            QTest::newRow(name) << "dir" << bytes << 2 << unavailable << true;

        // The entries are stored in the order 3, 2, 1, with unknown keys (version, extra) that
        // must be ignored. Against connected 1 (1920x1080) and 2 (2560x1440): 1 matches and is
        // calibrated. 2 was stored at 1920x1200, a different aspect, so it is changed. 3 exists
        // only in storage, so it is disconnected.
        const QByteArray mixed = "{\"version\": 3, \"displays\": [" + entry("3", 800, 600) + "," +
                                 entry("2", 1920, 1200, ", \"extra\": true") + "," + entry("1", 1920, 1080) + "]}";
        QTest::newRow("connected and stored, extra keys")
            << "dir" << mixed << 2 << QStringList{"1:calibrated:c", "2:changed:c", "3:disconnected:d"} << true;
        // The stored 2560x1440 equals display 2's live size. Display 1 has no entry, so it needs
        // calibration while the snapshot still counts as saved.
        QTest::newRow("partly stored") << "dir" << ("{\"displays\": [" + entry("2", 2560, 1440) + "]}") << 2
                                       << QStringList{"1:needs_calibration:c", "2:calibrated:c"} << true;
        // With nothing connected, every entry is disconnected and keeps the manifest order 3, 2,
        // 1. In the mixed row, the connected displays came first, in connected order.
        QTest::newRow("none connected") << "dir" << mixed << 0
                                        << QStringList{"3:disconnected:d", "2:disconnected:d", "1:disconnected:d"}
                                        << true;
    }

    void snapshots()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, manifest);
        QFETCH(int, connectedCount);
        QFETCH(QStringList, expected);
        QFETCH(bool, saved);
        // Display 2 sits to the right of display 1. Each row connects the first connectedCount of
        // them.
        const Displays all{display("1", 0, 1920, 1080, true), display("2", 1920, 2560, 1440, false)};
        const Displays connected = all.mid(0, connectedCount);
        // Each row gets its own folder, named from its data tag, so no row sees another row's
        // manifest.
        QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        if (kind == QLatin1String("blank")) {
            // Whitespace only, which the loader must treat like an empty path.
            path = QStringLiteral("  \n");
        } else if (kind != QLatin1String("none")) {
            QVERIFY(QDir().mkpath(path));
            if (kind == QLatin1String("dir"))
                QVERIFY(testing::writeFileMakingFolder(path + QStringLiteral("/manifest.json"), manifest));
            path += QStringLiteral(" \n"); // trimmed before use
        }
        const HomeCalibrationStatusSnapshot snapshot = loadCalibrationStatusSnapshot(path, connected);
        QCOMPARE(summary(snapshot.statuses), expected);
        QCOMPARE(snapshot.hasSavedCalibration, saved);
        // The snapshot hands back the connected list it was given, unchanged.
        QCOMPARE(snapshot.connectedDisplays, connected);
        // A disconnected display keeps its stored frame and date; a connected one takes today's.
        for (const auto &status : snapshot.statuses) {
            if (!status.connected) {
                QCOMPARE(status.originX, 5);
                QCOMPARE(status.calibratedAt, std::optional<QString>(QStringLiteral("2026-03-04T10:00:00Z")));
            } else if (status.state == QLatin1String("calibrated")) {
                // A calibrated connected display takes the live name "Screen <id>", not the stored
                // "Old <id>".
                QCOMPARE(status.displayName, QStringLiteral("Screen %1").arg(status.displayID));
                QVERIFY(status.calibratedAt.has_value());
            }
        }
    }

    // A single legacy model file belongs to one display. If there is only one display, it is
    // calibrated. Otherwise the display flagged primary, or the first one listed when none is
    // flagged, is legacy_primary_only, and every other display needs calibration.
    void legacyModel_data()
    {
        QTest::addColumn<Displays>("connected");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one display") << Displays{display("1", 0, 1920, 1080, false)} << QStringList{"1:calibrated:c"};
        QTest::newRow("flagged primary listed second")
            << Displays{display("1", 0, 1920, 1080, false), display("2", 1920, 1920, 1080, true)}
            << QStringList{"1:needs_calibration:c", "2:legacy_primary_only:c"};
        QTest::newRow("none flagged") << Displays{display("1", 0, 1920, 1080, false),
                                                  display("2", 1920, 1920, 1080, false)}
                                      << QStringList{"1:legacy_primary_only:c", "2:needs_calibration:c"};
    }

    void legacyModel()
    {
        QFETCH(Displays, connected);
        QFETCH(QStringList, expected);
        const QString model = m_dir.filePath(QStringLiteral("zone_model.pkl"));
        QVERIFY(testing::writeFileMakingFolder(model, "model"));
        // Sets the access and modification times to 1700000000 seconds. The primary's calibratedAt
        // must report that time as the UTC string expected below.
        const struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
        QCOMPARE(::utimes(QFile::encodeName(model).constData(), times), 0);
        const auto snapshot = loadCalibrationStatusSnapshot(model, connected);
        QCOMPARE(summary(snapshot.statuses), expected);
        QVERIFY(snapshot.hasSavedCalibration);
        for (const auto &status : snapshot.statuses) {
            // Here, every state other than needs_calibration belongs to the primary, which alone
            // carries the file's time.
            const bool primary = status.state != QLatin1String("needs_calibration");
            QCOMPARE(status.calibratedAt,
                     primary ? std::optional<QString>(QStringLiteral("2023-11-14T22:13:20Z")) : std::nullopt);
        }
    }

    // Only a whole-second timestamp with Z or a numeric offset becomes a local medium date.
    // Fractions, a missing zone, an impossible day and free text come back unchanged, and an empty
    // string gives no text at all.
    void dateText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown"); // "-" for nothing
        // 03:30 UTC is still the previous day in Los Angeles.
        QTest::newRow("zulu") << "2026-03-05T03:30:00Z"
                              << "Mar 4, 2026";
        // 23:00 at +01:00 is 22:00 UTC, which is 14:00 in Los Angeles in December, so the day
        // stays the same.
        QTest::newRow("offset") << "2026-12-24T23:00:00+01:00"
                                << "Dec 24, 2026";
        QTest::newRow("fractions") << "2026-03-05T03:30:00.250Z"
                                   << "2026-03-05T03:30:00.250Z";
        QTest::newRow("no zone") << "2026-03-05T03:30:00"
                                 << "2026-03-05T03:30:00";
        QTest::newRow("impossible date") << "2026-02-30T10:00:00Z"
                                         << "2026-02-30T10:00:00Z";
        QTest::newRow("free text") << "yesterday"
                                   << "yesterday";
        QTest::newRow("empty") << ""
                               << "-";
    }

    void dateText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        HomeCalibrationDisplayStatus status;
        status.calibratedAt = stored;
        // value_or maps an absent result to "-". The empty row therefore checks that
        // calibratedAtText returns nothing, not an empty string.
        QCOMPARE(status.calibratedAtText().value_or(QStringLiteral("-")), shown);
    }

    void labelsTintsAndSnapshotQueries()
    {
        // An unknown state such as recalibrating shows its raw string as the label and takes the
        // tertiary tint.
        const QList<std::tuple<QString, QString, QColor>> table{
            {"calibrated", "Calibrated", tokens::successGreen()},
            {"changed", "Layout changed", tokens::warningAmber()},
            {"needs_calibration", "Needs calibration", tokens::textSecondary()},
            {"status_unavailable", "Status unavailable", tokens::warningAmber()},
            {"legacy_primary_only", "Legacy primary only", tokens::warningAmber()},
            {"disconnected", "Disconnected", tokens::textTertiary()},
            {"recalibrating", "recalibrating", tokens::textTertiary()},
        };
        for (const auto &[state, label, tint] : table) {
            HomeCalibrationDisplayStatus status;
            status.state = state;
            QCOMPARE(status.stateLabel(), label);
            QCOMPARE(stateTint(state), tint);
        }

        HomeCalibrationStatusSnapshot snapshot;
        const auto status = [](const char *id, const char *state, bool connected) {
            HomeCalibrationDisplayStatus s;
            s.displayID = QString::fromLatin1(id);
            s.state = QString::fromLatin1(state);
            s.connected = connected;
            return s;
        };
        snapshot.statuses = {status("1", "calibrated", true),         status("2", "changed", true),
                             status("3", "needs_calibration", true),  status("4", "legacy_primary_only", false),
                             status("5", "needs_calibration", false), status("6", "legacy_primary_only", true)};
        // connectedStatuses keeps 1, 2, 3 and 6.
        QCOMPARE(snapshot.connectedStatuses().size(), 4);
        // Only connected displays in changed, needs_calibration or legacy_primary_only count, in
        // list order. Calibrated 1 and disconnected 4 and 5 are left out.
        QCOMPARE(snapshot.displayIDsNeedingCalibration(), (QStringList{"2", "3", "6"}));
        // True here only because of connected 6. Once 6 is removed, the disconnected legacy
        // display 4 alone does not count.
        QVERIFY(snapshot.hasLegacyPrimaryOnlyDisplay());
        snapshot.statuses.removeLast();
        QVERIFY(!snapshot.hasLegacyPrimaryOnlyDisplay());
        // id joins displayID, state and connected with dashes.
        QCOMPARE(snapshot.statuses.first().id(), QStringLiteral("1-calibrated-true"));

        QVERIFY(emptyCalibrationSnapshot().statuses.isEmpty());
        QVERIFY(!emptyCalibrationSnapshot().hasSavedCalibration);
        // The same object is returned on every call.
        QCOMPARE(&emptyCalibrationSnapshot(), &emptyCalibrationSnapshot());
    }
};

QUILLMERE_TEST_MAIN(TestCalibrationStatus)
#include "tst_calibrationstatus.moc"
