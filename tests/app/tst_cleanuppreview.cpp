/*
 * Checks the writing-cleanup preview three ways: the width parser against a table of inputs, the
 * widget tree built in this process for each display state, and the PNG images written by separate
 * preview runs. Phase rows pass option lists through preview to get the full argument list, pick
 * the fixture named by its --state value, and inspect the WritingCleanupCard inside the built
 * content. The image test compares only image heights across states.
 */
#include "CleanupPreviewRun.h"
#include "TestSupport.h"
#include "app/CleanupPreviewRenderer.h"
#include "components/SectionHeaderView.h"
#include "runtime_files/SharedPaths.h"
#include "settings/models/WritingCleanupCard.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

using Phase = WritingCleanupDisplayState;

} // namespace

// Both types must be registered as metatypes so QTest data columns can hold them and QFETCH can
// read them back.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Phase)

class TestCleanupPreview : public QObject
{
    Q_OBJECT

private slots:
    // Text that parses fully as a number is clamped to 320 to 800, while anything rejected takes
    // the 480 default: surrounding spaces, a decimal comma, two signs, words or non-Latin-1
    // digits.
    void width_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<double>("points");
        // Absent and empty text both mean no width was given.
        QTest::newRow("absent") << std::optional<QString>() << 480.0;
        QTest::newRow("empty") << std::optional<QString>(QString()) << 480.0;
        QTest::newRow("a number") << std::optional<QString>("512.5") << 512.5;
        QTest::newRow("plus sign") << std::optional<QString>("+500") << 500.0;
        QTest::newRow("too narrow") << std::optional<QString>("200") << 320.0;
        QTest::newRow("too wide") << std::optional<QString>("2000") << 800.0;
        QTest::newRow("negative") << std::optional<QString>("-40") << 320.0;
        QTest::newRow("leading space") << std::optional<QString>(" 500") << 480.0;
        QTest::newRow("trailing space") << std::optional<QString>("500 ") << 480.0;
        QTest::newRow("words") << std::optional<QString>("wide") << 480.0;
        QTest::newRow("decimal comma") << std::optional<QString>("500,5") << 480.0;
        QTest::newRow("two signs") << std::optional<QString>("+-500") << 480.0;
        // An exponent is accepted, and 6e2 gives 600, inside the range, so it passes through
        // unclamped.
        QTest::newRow("exponent") << std::optional<QString>("6e2") << 600.0;
        // Out-of-range values still clamp: 1e999 overflows to infinity and gives 800, 1e-999
        // underflows to 0 and gives 320, and nan lands on the lower bound.
        QTest::newRow("overflowing exponent") << std::optional<QString>("1e999") << 800.0;
        QTest::newRow("underflowing exponent") << std::optional<QString>("1e-999") << 320.0;
        QTest::newRow("nan") << std::optional<QString>("nan") << 320.0;
        QTest::newRow("infinity") << std::optional<QString>("inf") << 800.0;
        QTest::newRow("minus infinity") << std::optional<QString>("-infinity") << 320.0;
        QTest::newRow("not Latin-1") << std::optional<QString>(QStringLiteral("5\u0660\u0660")) << 480.0;
    }

    void width()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(double, points);
        QCOMPARE(cleanupPreviewWidth(text), points);
    }

    // What each state shows, read from the card the content holds.
    void phases_data()
    {
        // progress and switchOn are checked against the card's display progress and its
        // cleanupEnabled input; policy is a label text that must appear anywhere on the card; hint
        // is whether the Hold to Speak hint is visible.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<int>("progress");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("hint");
        QTest::newRow("off") << QStringList() << Phase::disabled << 0 << false << "Manual · Off" << false;
        // A policy of on does not enable cleanup by itself: without --state the card stays
        // disabled with the switch off.
        QTest::newRow("off with policy on")
            << QStringList{"--policy", "on"} << Phase::disabled << 0 << false << "Manual · Off" << false;
        QTest::newRow("waiting") << QStringList{"--state", "waiting"} << Phase::waitingForRuntime << 0 << true
                                 << "Manual · On" << false;
        QTest::newRow("downloading") << QStringList{"--state", "downloading"} << Phase::downloading << 42 << true
                                     << "Manual · On" << false;
        QTest::newRow("warming") << QStringList{"--state", "warming"} << Phase::preparing << 100 << true
                                 << "Manual · On" << false;
        // A stale state and an unknown one such as resting both show as checking at full progress.
        QTest::newRow("stale") << QStringList{"--state", "stale"} << Phase::checking << 100 << true << "Manual · On"
                               << false;
        QTest::newRow("unknown") << QStringList{"--state", "resting"} << Phase::checking << 100 << true << "Manual · On"
                                 << false;
        // Only ready in continuous mode shows the hint; ready under the automatic policy changes
        // the policy label instead.
        QTest::newRow("ready continuous") << QStringList{"--state", "ready", "--mode", "continuous"} << Phase::ready
                                          << 100 << true << "Manual · On" << true;
        QTest::newRow("ready automatic") << QStringList{"--state", "ready", "--policy", "auto"} << Phase::ready << 100
                                         << true << "Automatic · On" << false;
        QTest::newRow("paused") << QStringList{"--state", "paused_memory"} << Phase::pausedForMemory << 100 << true
                                << "Manual · On" << false;
    }

    void phases()
    {
        QFETCH(QStringList, options);
        QFETCH(Phase, phase);
        QFETCH(int, progress);
        QFETCH(bool, switchOn);
        QFETCH(QString, policy);
        QFETCH(bool, hint);
        // The state is looked up in the full argument list rather than in options, defaulting to
        // off, so the content and the fixture are built for the same state.
        const QStringList arguments = preview(QStringLiteral("x.png"), options);
        const int at = arguments.indexOf(QStringLiteral("--state"));
        const QString state = at >= 0 ? arguments.at(at + 1) : QStringLiteral("off");
        // The content is owned here and deleted at the end of each row, taking the card with it.
        std::unique_ptr<QWidget> content(cleanupPreviewContent(arguments, cleanupPreviewFixture(state)));
        auto *card = content->findChild<WritingCleanupCard *>();
        QVERIFY(card);
        QCOMPARE(card->display().state, phase);
        QCOMPARE(card->display().progress, progress);
        QCOMPARE(card->inputs().cleanupEnabled, switchOn);
        bool hintShown = false;
        QStringList texts;
        for (QLabel *label : card->findChildren<QLabel *>()) {
            texts << label->text();
            // Visibility is taken relative to the card, so a hint label that exists but is hidden
            // counts as not shown.
            if (label->text() == QLatin1String("Use Hold to Speak or Tap to Toggle to polish."))
                hintShown = label->isVisibleTo(card);
        }
        QVERIFY2(texts.contains(policy), qPrintable(texts.join(" | ")));
        QCOMPARE(hintShown, hint);
        // Only "--context" adds the performance section above the cleanup header.
        QStringList headers;
        for (auto *header : content->findChildren<SectionHeaderView *>())
            headers << header->title();
        QCOMPARE(headers, QStringList{"Post-transcription Cleanup"});
    }

    void staleFixtureNamesAnotherReadyModel()
    {
        // The stale fixture reports ready for a named model with this test process's own pid,
        // while the waiting fixture has no status and no live runtime.
        const CleanupPreviewFixture stale = cleanupPreviewFixture(QStringLiteral("stale"));
        QVERIFY(stale.status);
        QCOMPARE(stale.status->state, QStringLiteral("ready"));
        QCOMPARE(stale.status->model, std::optional<QString>(QStringLiteral("qwen3.5-4b")));
        QCOMPARE(stale.status->pid, qint32(QCoreApplication::applicationPid()));
        QVERIFY(!cleanupPreviewFixture(QStringLiteral("waiting")).status);
        QVERIFY(!cleanupPreviewFixture(QStringLiteral("waiting")).isRuntimeLive);
    }

    // The image grows with what each phase adds: a status line, a progress bar, the
    // performance section above.
    void phasesShowInTheImageHeight()
    {
        QTemporaryDir folder;
        // Each run writes into a temporary folder removed with folder; a failed run returns -1,
        // which then fails the positive-height or ordering checks below.
        const auto height = [&folder](const QStringList &options) {
            // The options are joined into the file name, so each set gets its own image, for
            // example h--stateoff--context.png.
            const QString name = QStringLiteral("h%1.png").arg(options.join(QString()));
            if (runPreview(preview(name, options), folder.path()).status != 0)
                return -1;
            return QImageReader(folder.filePath(name)).size().height();
        };
        const int off = height({"--state", "off"});
        const int checking = height({"--state", "checking"});
        const int downloading = height({"--state", "downloading"});
        const int context = height({"--state", "off", "--context"});
        QVERIFY(off > 0);
        // Ready adds no lines, so its image is exactly as tall as off.
        QCOMPARE(height({"--state", "ready"}), off);
        QVERIFY2(checking > off && downloading > checking && context > off,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(off).arg(checking).arg(downloading).arg(context)));
    }
};

QUILLMERE_TEST_MAIN(TestCleanupPreview)
#include "tst_cleanuppreview.moc"
