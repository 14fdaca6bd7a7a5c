/*
 * Renders the cleanup preview once per state into a kept output folder, for a person to inspect.
 * Only a zero exit status is checked.
 */
#include "CleanupPreviewRun.h"
#include "TestSupport.h"

#include <QtTest>

using namespace quillmere::testing;

class TestCleanupPreviewRenders : public QObject
{
    Q_OBJECT

private slots:
    // Renders to look at, not to compare.
    void renderEachState()
    {
        const QString folder = outputDirectory(QStringLiteral("cleanup_preview"));
        // Each name is passed as --state and also names the PNG, as in "ready.png".
        for (const char *state : {"off", "waiting", "checking", "downloading", "preparing", "ready", "failed",
                                  "paused_memory", "sleeping", "stale"}) {
            const QString name = QStringLiteral("%1.png").arg(QLatin1String(state));
            QCOMPARE(runPreview(preview(name, {"--state", state, "--context"}), folder).status, 0);
        }
    }
};

QUILLMERE_TEST_MAIN(TestCleanupPreviewRenders)
#include "tst_cleanuppreviewrenders.moc"
