#include "Journey.h"
#include "runtime_files/ConfigPersistence.h"
#include "vocabulary/VocabularyFiles.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace quillmere;
using namespace quillmere::testing;
using namespace quillmere::testing::journey;

// A quit (SIGTERM) while a store's worker is busy, one table per store: the exit is an
// orderly one with status 0, never a signal, and what the user did before the quit is
// either on disk, kept for the next start, or named in the log.
namespace {

// Whether the process has `path` open.
bool hasOpen(qint64 pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == path)
            return true;
    }
    return false;
}

// As /proc names it: through no symbolic link.
QString canonical(const QString &path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() + QLatin1Char('/') +
           QFileInfo(path).fileName();
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document in the file, when the file is there and holds a whole one.
std::optional<QJsonObject> wholeDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// A vocabulary of `count` observed entries, each with the evidence a long-learning runtime
// keeps, about a kilobyte apiece.
QByteArray observedVocabulary(int count)
{
    QByteArray bytes = R"({"schema_version": 5, "automatic_learning_enabled": true, "entries": [)";
    for (int i = 0; i < count; ++i) {
        QJsonArray evidence;
        for (int k = 0; k < 24; ++k)
            evidence.append(QStringLiteral("evidence-%1-%2").arg(i).arg(k));
        const QJsonObject entry{
            {QStringLiteral("id"), QStringLiteral("observed-%1").arg(i)},
            {QStringLiteral("original_word"), QStringLiteral("heard %1").arg(i)},
            {QStringLiteral("replacement_word"), QStringLiteral("Heard %1").arg(i)},
            {QStringLiteral("source"), QStringLiteral("observed")},
            {QStringLiteral("state"), QStringLiteral("active")},
            {QStringLiteral("occurrences"), i % 50},
            {QStringLiteral("evidence_ids"), evidence},
            {QStringLiteral("casing_evidence_ids"), QJsonArray{evidence.at(0), evidence.at(1)}},
            {QStringLiteral("app_evidence"), QJsonObject{{QStringLiteral("Notes"), 3}, {QStringLiteral("Mail"), 2}}},
            {QStringLiteral("context_terms"),
             QJsonArray{QStringLiteral("Project Apollo"), QStringLiteral("weekly notes")}},
            {QStringLiteral("updated_at"),
             QStringLiteral("2025-02-%1T00:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
        };
        if (i > 0)
            bytes += ',';
        bytes += QJsonDocument(entry).toJson(QJsonDocument::Compact);
    }
    return bytes + "]}";
}

// A vocabulary of `count` word entries as typing makes them, written compact (as the
// application writes one whose pretty form would not fit its cap): 100,000 come to about
// 42 MB, and to about 68 MB pretty-printed.
QByteArray typedVocabulary(int count)
{
    QByteArray bytes = R"({"automatic_learning_enabled":true,"diagnostics":{},"dismissed_corrections":[],"entries":[)";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            bytes += ',';
        bytes += QStringLiteral(R"({"app_evidence":{},"app_name":"","casing_evidence_ids":[],"context_terms":[],)"
                                R"("created_at":"2025-01-01T00:00:00Z","evidence_ids":[],"id":"%1",)"
                                R"("last_seen_at":"","last_used_at":"","negative_evidence":0,"occurrences":0,)"
                                R"("original_word":"","positive_evidence":0,"replacement_word":"w%2",)"
                                R"("scope":"global","source":"manual","state":"manual",)"
                                R"("updated_at":"2025-01-01T00:00:00Z","use_count":0})")
                     .arg(i, 32, 16, QLatin1Char('0'))
                     .arg(i, 7, 10, QLatin1Char('0'))
                     .toLatin1();
    }
    return bytes + R"(],"schema_version":5})" + "\n";
}

// A history of `count` transcripts without clips, newest first, one a minute back from now.
QByteArray history(int count)
{
    QByteArray bytes = "[";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const QJsonObject entry{
            {QStringLiteral("id"), QStringLiteral("transcript-%1").arg(i)},
            {QStringLiteral("created_at"), now.addSecs(-60 * i).toString(Qt::ISODate)},
            {QStringLiteral("inserted_text"), QStringLiteral("Transcript number %1 of the day").arg(i)},
            {QStringLiteral("app_name"), QStringLiteral("Notes")},
        };
        if (i > 0)
            bytes += ',';
        bytes += QJsonDocument(entry).toJson(QJsonDocument::Compact);
    }
    return bytes + "]";
}

QSet<QString> historyIds(const QString &path)
{
    QFile file(path);
    QSet<QString> ids;
    if (!file.open(QIODevice::ReadOnly))
        return ids;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array())
        ids.insert(value.toObject().value(QStringLiteral("id")).toString());
    return ids;
}

} // namespace

class TestJourneyQuitBusyStores : public JourneyTestCase
{
    Q_OBJECT

private slots:
    // No main vocabulary file and a large backup: opening the page makes the main file
    // again from the backup, and the quit comes while that runs. A word typed while another
    // process holds the lock waits behind that long job (the main file made again, waiting
    // for the lock as long as the test holds it, in any build): at the quit it is kept and
    // lands at the next start, never dropped. A main file made from a backup whose pretty
    // form passes the cap is one the next start reads back and adds a typed word to.
    void quitWhileTheVocabularyIsMadeAgain_data()
    {
        QTest::addColumn<int>("observed");
        QTest::addColumn<int>("typed");
        QTest::addColumn<bool>("waitForTheLock");
        QTest::addColumn<bool>("lockHeld"); // by another process, from before the start to after the quit
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("readBack");
        QTest::newRow("20,000 observed, quit as the window shows")
            << 20'000 << 0 << false << false << QString() << false;
        QTest::newRow("20,000 observed, quit under the lock") << 20'000 << 0 << true << false << QString() << false;
        QTest::newRow("edit queued behind a long job")
            << 0 << 1'000 << true << true << QStringLiteral("queued") << false;
        QTest::newRow("written at the size the writer reaches, read back")
            << 0 << 100'000 << false << false << QString() << true;
    }

    void quitWhileTheVocabularyIsMadeAgain()
    {
        QFETCH(int, observed);
        QFETCH(int, typed);
        QFETCH(bool, waitForTheLock);
        QFETCH(bool, lockHeld);
        QFETCH(QString, edit);
        QFETCH(bool, readBack);
        const QString mainPath = paths::vocabularyFileURL();
        const QString pendingPath = paths::vocabularyPendingEditsFileURL();
        QVERIFY(writeFileMakingFolder(paths::vocabularyBackupFileURL(),
                                      typed > 0 ? typedVocabulary(typed) : observedVocabulary(observed)));
        QFile::remove(mainPath);
        std::optional<LockHolder> holder;
        if (lockHeld) {
            holder.emplace(paths::vocabularyLockFileURL());
            QVERIFY(holder->locked());
        }
        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("vocabulary")}, {},
                       edit.isEmpty() ? QProcess::ForwardedChannels : QProcess::SeparateChannels);
        QVERIFY(app.waitUntilShown("SettingsShellView"));
        if (waitForTheLock) {
            const QString lock = canonical(paths::vocabularyLockFileURL());
            QTRY_VERIFY_WITH_TIMEOUT(hasOpen(app.pid(), lock) || QFileInfo::exists(mainPath), kLoadedWaitMs);
        }
        // The main file is made again under the lock only: that job waits on it now.
        if (lockHeld)
            QVERIFY(!QFileInfo::exists(mainPath));
        if (!edit.isEmpty())
            QVERIFY(typeAndAdd(*m_screen.x, app, edit));
        if (readBack)
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mainPath), kLoadedWaitMs * 2);
        app.terminate();
        QVERIFY(endedWith(app, 0));
        if (holder)
            holder->release();
        // Each file whole: the main one made, or not there yet for the next start.
        const auto backup = wholeDocument(paths::vocabularyBackupFileURL());
        QVERIFY(backup);
        if (QFileInfo::exists(mainPath)) {
            const auto main = wholeDocument(mainPath);
            QVERIFY(main);
            QVERIFY(!main->value(QStringLiteral("entries")).toArray().isEmpty());
        }
        const QByteArray quoted = '"' + edit.toUtf8() + '"';
        if (!edit.isEmpty()) {
            const QString log = QString::fromLocal8Bit(app.process().readAllStandardError());
            QVERIFY2(!log.contains(QStringLiteral("dropped: adding")), qPrintable(log));
            QVERIFY2(log.contains(QStringLiteral("Another process still held %1 when Quillmere quit; kept adding "
                                                 "\u201C%2\u201D in %3")
                                      .arg(paths::vocabularyLockFileURL(), edit, pendingPath)),
                     qPrintable(log));
            QFile pending(pendingPath);
            QVERIFY(pending.open(QIODevice::ReadOnly));
            QVERIFY(pending.readAll().contains(quoted));
        }
        if (readBack) {
            QVERIFY(QFileInfo(mainPath).size() <= kVocabularyMaxBytes);
            QCOMPARE(readWhole(mainPath), readWhole(paths::vocabularyBackupFileURL()));
        }
        if (edit.isEmpty() && !readBack)
            return;

        // The next start: the kept word lands; the main file is read back and takes a typed word.
        JourneyApp next(m_screen.server->display(),
                        {QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("vocabulary")});
        QVERIFY(next.waitUntilShown("SettingsShellView"));
        const QString added = readBack ? QStringLiteral("typedword") : edit;
        if (readBack)
            QVERIFY(typeAndAdd(*m_screen.x, next, added));
        const QByteArray addedQuoted = '"' + added.toUtf8() + '"';
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(pendingPath) && QFileInfo::exists(mainPath) &&
                                     readWhole(mainPath).contains(addedQuoted),
                                 kLoadedWaitMs * 2);
        next.terminate();
        QVERIFY(endedWith(next, 0));
        QVERIFY(QFileInfo(mainPath).size() <= kVocabularyMaxBytes);
        const auto main = wholeDocument(mainPath);
        QVERIFY(main);
        QCOMPARE(main->value(QStringLiteral("entries")).toArray().size(), typed + 1);
        QCOMPARE(main->value(QStringLiteral("entries")).toArray().first().toObject().value("replacement_word"),
                 QJsonValue(added));
    }

    // A switch flipped on the About page while another process holds the configuration's
    // lock: its save waits for the lock through the quit's bound, and lands when the lock
    // comes within it; when it does not, the log names what was not saved.
    void quitWhileAConfigurationSaveWaits_data()
    {
        QTest::addColumn<double>("heldPastTheQuit");
        QTest::addColumn<bool>("saved");
        QTest::newRow("held 2.5 s past the quit") << 2.5 << true;
        QTest::newRow("held past the quit's bound") << -1.0 << false;
    }

    void quitWhileAConfigurationSaveWaits()
    {
        QFETCH(double, heldPastTheQuit);
        QFETCH(bool, saved);
        const QString label = QStringLiteral("Share analytics");
        QVERIFY(QDir().mkpath(paths::runtimeCacheDirectory()));
        LockHolder holder(configLockFilePath(paths::configFileURL()), std::max(heldPastTheQuit, 0.0));
        QVERIFY(holder.locked());
        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("about")}, {},
                       QProcess::SeparateChannels);
        XDisplay &x = *m_screen.x;
        const auto off = app.waitFor("SettingsSwitch", label);
        QVERIFY(off);
        QVERIFY(!off->checked);
        x.click(off->centre());
        QVERIFY(app.waitUntil([&](const QList<Widget> &list) {
            return std::any_of(list.cbegin(), list.cend(),
                               [&](const Widget &w) { return w.is("SettingsSwitch") && w.reads(label) && w.checked; });
        }));

        app.terminate();
        if (heldPastTheQuit >= 0)
            QVERIFY(holder.startCountdown());
        QVERIFY(endedWith(app, 0));
        const QString log = QString::fromLocal8Bit(app.process().readAllStandardError());
        if (!saved)
            QVERIFY(holder.isHolding());
        holder.release();
        const auto config = wholeDocument(paths::configFileURL());
        const bool written = config && config->value(QStringLiteral("analytics_enabled")).toBool();
        QVERIFY2(written == saved, qPrintable(log));
        if (!saved) {
            QVERIFY2(log.contains(QRegularExpression(QStringLiteral("quit before it could save .*not saved: .*"
                                                                    "analytics_enabled"))),
                     qPrintable(log));
        }
    }

    // A transcript deleted from the page just before the quit: the deletion lands, or is
    // kept and done by the next start before its list shows; exactly that transcript goes.
    void quitWhileATranscriptIsDeleted_data()
    {
        QTest::addColumn<int>("transcripts");
        QTest::newRow("a short history") << 3;
        QTest::newRow("a large history") << 60'000;
    }

    void quitWhileATranscriptIsDeleted()
    {
        QFETCH(int, transcripts);
        constexpr xcb_keysym_t kDown = 0xff54;
        constexpr xcb_keysym_t kReturn = 0xff0d;
        const QString historyPath = paths::transcriptHistoryFileURL();
        QVERIFY(writeFileMakingFolder(historyPath, history(transcripts)));
        const QSet<QString> before = historyIds(historyPath);
        QCOMPARE(before.size(), transcripts);

        JourneyApp app(m_screen.server->display(),
                       {QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("transcripts")});
        XDisplay &x = *m_screen.x;
        QVERIFY(clickOn(x, app, "QAbstractButton", QStringLiteral("More options")));
        QVERIFY(app.waitUntil([](const QList<Widget> &list) {
            return std::any_of(list.cbegin(), list.cend(), [](const Widget &w) { return w.is("QMenu"); });
        }));
        x.key(kDown);
        x.key(kReturn);
        // The menu closes as its item is chosen: the deletion has been asked for.
        QVERIFY(app.waitUntil([](const QList<Widget> &list) {
            return std::none_of(list.cbegin(), list.cend(), [](const Widget &w) { return w.is("QMenu"); });
        }));
        app.terminate();
        QVERIFY(endedWith(app, 0));

        // The next start does what the quit kept, before anything else reads the history.
        AppProcess next({QStringLiteral("--force-settings"), QStringLiteral("--page"), QStringLiteral("transcripts")});
        QVERIFY(next.waitUntilListening());
        const QString pending =
            QFileInfo(historyPath)
                .dir()
                .filePath(QFileInfo(historyPath).completeBaseName() + QStringLiteral(".pending.json"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(pending) && historyIds(historyPath).size() == transcripts - 1,
                                 kLoadedWaitMs);
        ::kill(pid_t(next.process().processId()), SIGTERM);
        QVERIFY(next.finishedWith(0));
        const QSet<QString> after = historyIds(historyPath);
        QCOMPARE(after.size(), transcripts - 1);
        QVERIFY(after.size() == before.size() - 1 && QSet<QString>(before).subtract(after).size() == 1);
    }
};

QUILLMERE_JOURNEY_TEST_MAIN(TestJourneyQuitBusyStores)
#include "tst_journeyquitbusystores.moc"
