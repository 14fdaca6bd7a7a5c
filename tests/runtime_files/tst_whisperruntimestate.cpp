/*
 * Tests how runtime status files are read and interpreted: a ready file and a provenance file
 * decoded by readWhisperRuntimeState, process liveness by pid, a writing-cleanup status filtered
 * by configured model, and the mapping from that status to a display state and its text. File
 * contents are JSON byte strings in which %LIVE and %DEAD are replaced with this test process's
 * pid and the pid of an exited child, so liveness outcomes hold on any machine. The literal
 * <absent> stands for a missing file and becomes an empty optional. Display states are compared as
 * integers, 0 for disabled through 8 for sleeping.
 */
#include "TestSupport.h"
#include "runtime_files/WhisperRuntimeState.h"

#include <QProcess>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillmere;

namespace {

// Runs a process that exits at once and waits for it, giving a pid that the liveness checks should
// report as dead; the fixed number is used when processId reports no id.
qint64 deadPid()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForFinished();
    return process.processId() > 0 ? process.processId() : 999999; // reaped: no such process
}

// %LIVE and %DEAD stand for a running and an exited process.
QByteArray withPids(QByteArray json, qint64 dead)
{
    // Replacement is textual, so %LIVE.0 and %LIVE.5 become float literals and a quoted %LIVE
    // becomes a string, letting the rows test pid types.
    json.replace("%LIVE", QByteArray::number(qint64(::getpid())));
    json.replace("%DEAD", QByteArray::number(dead));
    return json;
}

std::optional<QByteArray> maybe(const QByteArray &json, qint64 dead)
{
    // The whole content is compared, so only the bare sentinel means a missing file.
    if (json == "<absent>")
        return std::nullopt;
    return withPids(json, dead);
}

// Overrides are appended after the base fields as repeated keys, and the rows rely on the appended
// value taking effect; the base is left without its closing brace so the extra fields go inside
// the object.
QByteArray provenance(const QByteArray &overrides)
{
    // A valid provenance of the live process, with some fields replaced.
    QByteArray base = "{\"schema_version\":1,\"runtime_pid\":%LIVE,\"selected_backend\":\"metal\","
                      "\"requested_backend\":\"auto\",\"generated_at\":\"2026-01-01T00:00:00Z\","
                      "\"primary_model\":\"large-v3-turbo-q5_0\",\"preview_enabled\":true,"
                      "\"preview_model\":\"base.en-q5_1\",\"provisioning_required_models\":[\"a\"]";
    // With no overrides nothing is appended, which avoids a trailing comma that would make the
    // JSON invalid.
    if (!overrides.isEmpty())
        base += "," + overrides;
    return base + "}";
}

} // namespace

class TestWhisperRuntimeState : public QObject
{
    Q_OBJECT

private:
    // Computed once when the test object is built, so every row shares the same exited pid.
    qint64 m_dead = deadPid();

private slots:
    void runtimeState_data()
    {
        QTest::addColumn<QByteArray>("ready");
        QTest::addColumn<QByteArray>("provenance");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("switching");
        QTest::addColumn<bool>("hasProvenance");

        // With this valid provenance the ready-file rows test only the ready file, and
        // hasProvenance matches live in each of them.
        const QByteArray good = provenance({});
        QTest::newRow("no ready file") << QByteArray("<absent>") << good << false << false << false;
        QTest::newRow("ready, live, valid provenance")
            << QByteArray("{\"pid\":%LIVE,\"status\":\"ready\",\"extra\":1}") << good << true << false << true;
        // A switching status still counts as live and still yields provenance.
        QTest::newRow("switching") << QByteArray("{\"pid\":%LIVE,\"status\":\"switching\"}") << good << true << true
                                   << true;
        // A whole-valued float pid is accepted; a fractional pid, a pid given as text, or
        // 2147483648 (2^31, one past the largest signed 32-bit value) is rejected.
        QTest::newRow("pid written as 6.0-style float")
            << QByteArray("{\"pid\":%LIVE.0,\"status\":\"ready\"}") << good << true << false << true;
        QTest::newRow("other status") << QByteArray("{\"pid\":%LIVE,\"status\":\"starting\"}") << good << false << false
                                      << false;
        // Status matching is case-sensitive: Ready does not count as ready.
        QTest::newRow("status of other case")
            << QByteArray("{\"pid\":%LIVE,\"status\":\"Ready\"}") << good << false << false << false;
        // Zero and negative pids are rejected even though the status is ready.
        QTest::newRow("pid 0") << QByteArray("{\"pid\":0,\"status\":\"ready\"}") << good << false << false << false;
        QTest::newRow("negative pid") << QByteArray("{\"pid\":-1,\"status\":\"ready\"}") << good << false << false
                                      << false;
        QTest::newRow("pid 2147483648") << QByteArray("{\"pid\":2147483648,\"status\":\"ready\"}") << good << false
                                        << false << false;
        QTest::newRow("exited process") << QByteArray("{\"pid\":%DEAD,\"status\":\"ready\"}") << good << false << false
                                        << false;
        QTest::newRow("pid as text") << QByteArray("{\"pid\":\"%LIVE\",\"status\":\"ready\"}") << good << false << false
                                     << false;
        QTest::newRow("fractional pid") << QByteArray("{\"pid\":%LIVE.5,\"status\":\"ready\"}") << good << false
                                        << false << false;
        QTest::newRow("missing status") << QByteArray("{\"pid\":%LIVE}") << good << false << false << false;
        // Truncated JSON and a top-level array make the ready file unreadable, which counts as not
        // live.
        QTest::newRow("truncated") << QByteArray("{\"pid\":%LIVE,\"sta") << good << false << false << false;
        QTest::newRow("array") << QByteArray("[1]") << good << false << false << false;

        // From here the ready file is live and valid, so only hasProvenance changes with the
        // provenance content.
        const QByteArray live = "{\"pid\":%LIVE,\"status\":\"ready\"}";
        QTest::newRow("no provenance file") << live << QByteArray("<absent>") << true << false << false;
        // A provenance from another pid is dropped: its runtime_pid must match the live ready
        // file's pid, as the final check in runtimeState also requires.
        QTest::newRow("provenance of another pid")
            << live << provenance("\"runtime_pid\":%DEAD") << true << false << false;
        QTest::newRow("schema 2") << live << provenance("\"schema_version\":2") << true << false << false;
        QTest::newRow("unknown backend") << live << provenance("\"selected_backend\":\"cuda\"") << true << false
                                         << false;
        // The requested backend may not be none, whereas the selected backend may, as the next row
        // expects.
        QTest::newRow("requested none") << live << provenance("\"requested_backend\":\"none\"") << true << false
                                        << false;
        QTest::newRow("selected none") << live << provenance("\"selected_backend\":\"none\"") << true << false << true;
        // Text fields must be non-blank after trimming: a model name of spaces and a line break
        // fails like an empty generated_at.
        QTest::newRow("blank primary model")
            << live << provenance("\"primary_model\":\"  \\n \"") << true << false << false;
        QTest::newRow("blank generated_at") << live << provenance("\"generated_at\":\"\"") << true << false << false;
        QTest::newRow("blank preview model")
            << live << provenance("\"preview_model\":\"\\t\"") << true << false << false;
        // The provisioning list may be absent, but when present every entry must be a string, as
        // the next row shows.
        QTest::newRow("without provisioning list")
            << live
            << QByteArray("{\"schema_version\":1,\"runtime_pid\":%LIVE,\"selected_backend\":\"coreml\","
                          "\"requested_backend\":\"coreml\",\"generated_at\":\"x\",\"primary_model\":\"m\","
                          "\"preview_enabled\":false,\"preview_model\":\"p\"}")
            << true << false << true;
        QTest::newRow("provisioning list with a number")
            << live << provenance("\"provisioning_required_models\":[\"a\",1]") << true << false << false;
        // preview_enabled must be a JSON boolean; the number 1 is not taken as true.
        QTest::newRow("preview_enabled as number")
            << live << provenance("\"preview_enabled\":1") << true << false << false;
        QTest::newRow("provenance not JSON") << live << QByteArray("nope") << true << false << false;
    }

    void runtimeState()
    {
        QFETCH(QByteArray, ready);
        QFETCH(QByteArray, provenance);
        QFETCH(bool, live);
        QFETCH(bool, switching);
        QFETCH(bool, hasProvenance);

        // The provenance bytes come first and the ready bytes second.
        const WhisperRuntimeState state = readWhisperRuntimeState(maybe(provenance, m_dead), maybe(ready, m_dead));
        QCOMPARE(state.isRuntimeLive, live);
        QCOMPARE(state.isSwitching, switching);
        QCOMPARE(state.provenance.has_value(), hasProvenance);
        // A runtime that is not live must equal notLive() in every field, so no switching flag or
        // provenance is kept from a rejected ready file.
        if (!live)
            QVERIFY(state == WhisperRuntimeState::notLive());
        // Every accepted provenance names the live process, so its runtime_pid is this process's
        // pid.
        if (hasProvenance)
            QCOMPARE(state.provenance->runtime_pid, qint64(::getpid()));
    }

    void provenanceFieldsAreDecoded()
    {
        // Decoding is checked directly, without a ready file, after the base's %LIVE placeholder
        // is replaced.
        const auto p = WhisperRuntimeProvenance::decode(withPids(provenance({}), m_dead));
        QVERIFY(p);
        QCOMPARE(p->schema_version, 1);
        QCOMPARE(p->selected_backend, QStringLiteral("metal"));
        QCOMPARE(p->requested_backend, QStringLiteral("auto"));
        QCOMPARE(p->primary_model, QStringLiteral("large-v3-turbo-q5_0"));
        QCOMPARE(p->preview_enabled, true);
        QCOMPARE(p->preview_model, QStringLiteral("base.en-q5_1"));
        // The list is optional in the struct, so its presence and its contents are compared
        // together.
        QCOMPARE(p->provisioning_required_models, std::optional<QStringList>(QStringList{QStringLiteral("a")}));
    }

    void processOfAnotherUserIsAlive()
    {
        // Without root, signalling pid 1 is refused, and the test expects that refusal to count as
        // alive rather than as a missing process.
        if (::geteuid() != 0) {
            // pid 1 belongs to root: kill fails with EPERM.
            QVERIFY(isProcessAlive(1));
            return;
        }
        // As root every process can be signalled; drop to another user in a child and
        // ask about this (root-owned) process from there.
        const passwd *nobody = ::getpwnam("nobody");
        // Skipped rather than failed when the system has no such account.
        if (!nobody)
            QSKIP("no unprivileged user to switch to");
        const pid_t parent = ::getpid();
        // The child drops privileges and answers through its exit code: 0 if it sees the
        // root-owned parent as alive, 1 if not, 3 if the user switch fails; _exit skips the exit
        // handling of the test framework and Qt in the forked copy.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group is changed first because once setuid has moved to an unprivileged user the
            // process can no longer change its group.
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(3);
            ::_exit(isProcessAlive(parent) ? 0 : 1);
        }
        int status = 0;
        // Waiting reaps the child; a normal exit with status 0 is required, so a failed user
        // switch (3) or a dead verdict (1) fails the test.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void livenessOfOwnAndExitedProcesses()
    {
        QVERIFY(isProcessAlive(::getpid()));
        QVERIFY(!isProcessAlive(m_dead));
        // 2^40 is far beyond any pid and must be reported as not alive rather than narrowed to a
        // smaller pid that might exist.
        QVERIFY(!isProcessAlive(qint64(1) << 40));
    }

    void writingStatus_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("configuredModel");
        QTest::addColumn<bool>("present");

        // Only the first row yields a status; each other row breaks one condition: a missing file,
        // an exited writer, an absent or wrongly typed field, a mismatched model or an
        // out-of-range pid.
        const QString q7 = QStringLiteral("q7-mini");
        QTest::newRow("live, q7-mini")
            << QByteArray("{\"pid\":%LIVE,\"state\":\"downloading\",\"progress\":42,\"model\":\"q7-mini\"}") << q7
            << true;
        QTest::newRow("no file") << QByteArray("<absent>") << q7 << false;
        QTest::newRow("dead process")
            << QByteArray("{\"pid\":%DEAD,\"state\":\"ready\",\"progress\":100,\"model\":\"q7-mini\"}") << q7 << false;
        QTest::newRow("without model") << QByteArray("{\"pid\":%LIVE,\"state\":\"ready\",\"progress\":100}") << q7
                                       << false;
        QTest::newRow("other model") << QByteArray(
                                            "{\"pid\":%LIVE,\"state\":\"ready\",\"progress\":100,\"model\":\"q9\"}")
                                     << q7 << false;
        // This row and the other-model row both expect no status, so a status is kept only when
        // its model and the configured model line up as in the first row.
        QTest::newRow("configured model not q7-mini")
            << QByteArray("{\"pid\":%LIVE,\"state\":\"ready\",\"progress\":100,\"model\":\"q7-mini\"}")
            << QStringLiteral("other") << false;
        QTest::newRow("pid 0") << QByteArray("{\"pid\":0,\"state\":\"ready\",\"progress\":1,\"model\":\"q7-mini\"}")
                               << q7 << false;
        // 4294967297 is 2^32 + 1; cut to 32 bits it would become 1, an existing pid, so the value
        // must be range-checked before narrowing.
        QTest::newRow("pid beyond 32 bits")
            << QByteArray("{\"pid\":4294967297,\"state\":\"ready\",\"progress\":1,\"model\":\"q7-mini\"}") << q7
            << false;
        // progress is required even when the state is ready.
        QTest::newRow("missing progress")
            << QByteArray("{\"pid\":%LIVE,\"state\":\"ready\",\"model\":\"q7-mini\"}") << q7 << false;
        QTest::newRow("model of wrong type")
            << QByteArray("{\"pid\":%LIVE,\"state\":\"ready\",\"progress\":1,\"model\":7}") << q7 << false;
    }

    void writingStatus()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, configuredModel);
        QFETCH(bool, present);
        const auto status = readWritingCleanupStatus(maybe(bytes, m_dead), configuredModel);
        QCOMPARE(status.has_value(), present);
        if (present) {
            // The pid is held as a 32-bit value, so getpid is narrowed to qint32 for the
            // comparison.
            QCOMPARE(status->pid, qint32(::getpid()));
            QCOMPARE(status->state, QStringLiteral("downloading"));
            QCOMPARE(status->progress, 42);
            QCOMPARE(status->model, std::optional<QString>(QStringLiteral("q7-mini")));
        }
    }

    void display_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("state"); // "<none>": no status; "<nomodel>": status without model
        QTest::addColumn<int>("progress");
        QTest::addColumn<bool>("runtimeLive");
        QTest::addColumn<int>("expectedState");
        QTest::addColumn<int>("expectedProgress");
        QTest::addColumn<QString>("text");

        // When disabled the state is 0 whatever the status, and the progress still passes through.
        QTest::newRow("disabled, whatever the status")
            << false << "ready" << 100 << true << 0 << 100 << QStringLiteral("Downloads when enabled");
        // Without a status the state depends on the runtime: 1 while it is down, 2 while it is
        // live.
        QTest::newRow("no status, runtime down")
            << true << "<none>" << 0 << false << 1 << 0 << QStringLiteral("Start Quillmere to prepare Q7-mini.");
        QTest::newRow("no status, runtime live")
            << true << "<none>" << 0 << true << 2 << 0 << QStringLiteral("Checking model\u2026");
        // A status without a model gives the same state as no status but keeps its progress: state
        // 2 with progress 10.
        QTest::newRow("status without model")
            << true << "<nomodel>" << 10 << true << 2 << 10 << QStringLiteral("Checking model\u2026");
        QTest::newRow("checking") << true << "checking" << 0 << true << 2 << 0
                                  << QStringLiteral("Checking model\u2026");
        QTest::newRow("downloading 42") << true << "downloading" << 42 << true << 3 << 42
                                        << QStringLiteral("Downloading \u00B7 42%");
        // Progress is clamped to 0–100 before it reaches the display and the text: 150 shows 100
        // and -5 shows 0.
        QTest::newRow("downloading 150 shows 100")
            << true << "downloading" << 150 << true << 3 << 100 << QStringLiteral("Downloading \u00B7 100%");
        QTest::newRow("downloading -5 shows 0")
            << true << "downloading" << -5 << true << 3 << 0 << QStringLiteral("Downloading \u00B7 0%");
        QTest::newRow("preparing") << true << "preparing" << 0 << true << 4 << 0
                                   << QStringLiteral("Preparing model\u2026");
        // preparing, loading and warming all map to state 4 and share one text.
        QTest::newRow("loading") << true << "loading" << 0 << true << 4 << 0 << QStringLiteral("Preparing model\u2026");
        QTest::newRow("warming") << true << "warming" << 0 << true << 4 << 0 << QStringLiteral("Preparing model\u2026");
        QTest::newRow("ready") << true << "ready" << 100 << true << 5 << 100
                               << QStringLiteral("Ready on this computer");
        QTest::newRow("failed") << true << "failed" << 0 << true << 6 << 0
                                << QStringLiteral("Couldn't prepare the model");
        QTest::newRow("paused_memory")
            << true << "paused_memory" << 0 << true << 7 << 0
            << QStringLiteral("Polish paused \u2014 not enough available memory. Transcription continues normally.");
        QTest::newRow("sleeping") << true << "sleeping" << 0 << true << 8 << 0
                                  << QStringLiteral("Model released while idle. Loads automatically when needed.");
        // Unknown states, including ready with a different case, fall back like a missing status:
        // 2 when live, 1 when down.
        QTest::newRow("unknown state, live")
            << true << "Ready" << 0 << true << 2 << 0 << QStringLiteral("Checking model\u2026");
        QTest::newRow("unknown state, down")
            << true << "booting" << 0 << false << 1 << 0 << QStringLiteral("Start Quillmere to prepare Q7-mini.");
    }

    void display()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, state);
        QFETCH(int, progress);
        QFETCH(bool, runtimeLive);
        QFETCH(int, expectedState);
        QFETCH(int, expectedProgress);
        QFETCH(QString, text);

        std::optional<WritingCleanupStatus> status;
        if (state != QLatin1String("<none>")) {
            // The expected results do not depend on whether pid 1234 exists; only state, progress
            // and model shape the display.
            status = WritingCleanupStatus{1234, state, progress, QStringLiteral("q7-mini")};
            if (state == QLatin1String("<nomodel>"))
                status->model.reset();
        }
        const CleanupDisplay display = cleanupDisplayState(enabled, QStringLiteral("q7-mini"), status, runtimeLive);
        QCOMPARE(int(display.state), expectedState);
        QCOMPARE(display.progress, expectedProgress);
        // The text is built from the display's state and clamped progress, not from the row's raw
        // progress.
        QCOMPARE(cleanupStatusText(display.state, display.progress), text);
    }

    void displayOfAnotherModelFallsBack()
    {
        const WritingCleanupStatus status{1, QStringLiteral("ready"), 100, QStringLiteral("q7-mini")};
        // A status for a model other than the configured one is ignored: the result falls back to
        // 2 when the runtime is live and 1 when it is down.
        QCOMPARE(int(cleanupDisplayState(true, QStringLiteral("other"), status, true).state), 2);
        QCOMPARE(int(cleanupDisplayState(true, QStringLiteral("other"), status, false).state), 1);
        // A state number beyond the table reads like the last one.
        QCOMPARE(cleanupStatusText(42, 0), cleanupStatusText(8, 0));
    }
};

QUILLMERE_TEST_MAIN(TestWhisperRuntimeState)
#include "tst_whisperruntimestate.moc"
