/*
 * Checks the writing cleanup card by building it from its inputs and reading back what its widgets
 * show. The inputs, in order, are the enabled flag, an optional status report, whether the runtime
 * is live, whether the mic mode is on demand, and the policy string. A data table maps inputs to
 * the policy line, the use-automatic button, the status mark and text, the progress bar, and the
 * advice and hint labels. Other tests cover the spinner running only while the card is visible,
 * when the card's signals fire and what they carry, and a PNG render of each phase. Widgets are
 * found by object name, type or label text, so those tie the test to the card.
 */
#include "TestSupport.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSwitch.h"
#include "runtime_files/FileIO.h"
#include "settings/models/WritingCleanupCard.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace quillmere;

namespace {

// Builds a status report with a fixed first field, the given state and progress, and a model that
// defaults to the one the card prepares; a report naming another model is treated as no report.
std::optional<WritingCleanupStatus> report(const QString &state, qint64 progress = 0,
                                           std::optional<QString> model = QStringLiteral("q7-mini"))
{
    return WritingCleanupStatus{4242, state, progress, std::move(model)};
}

using Status = std::optional<WritingCleanupStatus>;

// What the card shows, read from its widgets.
struct Shown {
    // The text of the label that starts with "Automatic · " or "Manual · ", or empty when there is
    // none.
    QString policy;
    bool useAutomatic = false;
    QString mark; // "spinner", a symbol name, or "" without a status row
    QString text;
    int bar = -1; // -1 without a bar
    // The progress bar's accessible value text, read only while the bar is visible.
    QString barValue;
    // Whether the label starting with "Check connection" is visible.
    bool advice = false;
    // Whether the hint about Hold to Speak or Tap to Toggle is visible, checked even when the
    // status row is hidden.
    bool hint = false;
};

// isVisibleTo(&card) judges visibility relative to the card itself. Mark, text, bar and advice are
// read only while the status row is visible, so a hidden row leaves them empty, -1 and false. A
// visible spinner takes precedence over the icon's symbol name, and the text comes from the row's
// accessible name.
Shown read(WritingCleanupCard &card)
{
    Shown shown;
    for (QLabel *label : card.findChildren<QLabel *>()) {
        if (label->text().startsWith("Automatic · ") || label->text().startsWith("Manual · "))
            shown.policy = label->text();
    }
    shown.useAutomatic = card.findChild<QPushButton *>("writing-cleanup-use-automatic")->isVisibleTo(&card);
    QWidget *row = card.findChild<QWidget *>("writing-cleanup-status");
    if (row->isVisibleTo(&card)) {
        auto *spinner = row->findChild<CleanupSpinner *>();
        auto *mark = row->findChild<SettingsIconView *>();
        shown.mark = spinner->isVisibleTo(&card) ? QStringLiteral("spinner") : mark->systemName();
        shown.text = row->accessibleName();
        auto *bar = card.findChild<QProgressBar *>();
        if (bar->isVisibleTo(&card)) {
            shown.bar = bar->value();
            shown.barValue = QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Value);
        }
        const auto labels = card.findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->text().startsWith("Check connection"))
                shown.advice = label->isVisibleTo(&card);
        }
    }
    for (QLabel *label : card.findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("Use Hold to Speak or Tap to Toggle to polish."))
            shown.hint = label->isVisibleTo(&card);
    }
    return shown;
}

} // namespace

// Lets the optional status be a QTest column.
Q_DECLARE_METATYPE(Status)

class TestWritingCleanupCard : public QObject
{
    Q_OBJECT

private slots:
    // Each row lists the inputs (on, policy, status, live, onDemand) followed by the expected
    // values of each field of Shown.
    void shows_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("onDemand");
        QTest::addColumn<QString>("policyLine");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("barValue");
        QTest::addColumn<bool>("advice");
        QTest::addColumn<bool>("hint");
        const Status none;
        // With cleanup off only the policy line shows, plus the use-automatic button under a
        // manual policy.
        QTest::newRow("off, manual") << false << "off" << none << true << true << "Manual · Off" << true << ""
                                     << "" << -1 << "" << false << false;
        // Off with policy "auto" hides the button and ignores a download report entirely.
        QTest::newRow("off, automatic") << false << "auto" << report("downloading", 40) << true << false
                                        << "Automatic · Off" << false << ""
                                        << "" << -1 << "" << false << false;
        // A runtime that is not live shows the clock and the start message, whatever the report
        // says.
        QTest::newRow("waiting for the runtime")
            << true << "on" << none << false << true << "Manual · On" << true << "clock"
            << "Start Quillmere to prepare Q7-mini." << -1 << "" << false << false;
        // Live but with no report yet shows the spinner and "Checking model…".
        QTest::newRow("live without a report")
            << true << "auto" << none << true << true << "Automatic · On" << false << "spinner"
            << "Checking model…" << -1 << "" << false << false;
        QTest::newRow("downloading") << true << "auto" << report("downloading", 42) << true << true << "Automatic · On"
                                     << false << "spinner"
                                     << "Downloading · 42%" << 42 << "42 percent" << false << false;
        // Progress is clamped to 0 through 100 in the text, the bar and its accessible value: 250
        // shows as 100 and -5 as 0.
        QTest::newRow("progress above 100")
            << true << "auto" << report("downloading", 250) << true << true << "Automatic · On" << false << "spinner"
            << "Downloading · 100%" << 100 << "100 percent" << false << false;
        QTest::newRow("progress below 0")
            << true << "auto" << report("downloading", -5) << true << true << "Automatic · On" << false << "spinner"
            << "Downloading · 0%" << 0 << "0 percent" << false << false;
        QTest::newRow("warming") << true << "auto" << report("warming") << true << true << "Automatic · On" << false
                                 << "spinner"
                                 << "Preparing model…" << -1 << "" << false << false;
        // Ready hides the status row. The hint appears only when the mic mode is not on demand.
        QTest::newRow("ready on demand") << true << "auto" << report("ready") << true << true << "Automatic · On"
                                         << false << ""
                                         << "" << -1 << "" << false << false;
        QTest::newRow("ready, continuous")
            << true << "auto" << report("ready") << true << false << "Automatic · On" << false << ""
            << "" << -1 << "" << false << true;
        // Failed shows the exclamation symbol, keeps the "Manual · On" line with its button, and
        // shows the connection advice.
        QTest::newRow("failed") << true << "on" << report("failed") << true << true << "Manual · On" << true
                                << "exclamationmark.circle"
                                << "Couldn't prepare the model" << -1 << "" << true << false;
        QTest::newRow("paused for memory")
            << true << "auto" << report("paused_memory") << true << true << "Automatic · On" << false << "clock"
            << "Polish paused — not enough available memory. Transcription continues normally." << -1 << "" << false
            << false;
        QTest::newRow("sleeping") << true << "auto" << report("sleeping") << true << true << "Automatic · On" << false
                                  << "clock"
                                  << "Model released while idle. Loads automatically when needed." << -1 << "" << false
                                  << false;
        // A report for a model other than the card's counts as no report, so the card shows
        // "Checking model…".
        QTest::newRow("report for another model") << true << "auto" << report("ready", 0, QString("qwen3.5-4b")) << true
                                                  << true << "Automatic · On" << false << "spinner"
                                                  << "Checking model…" << -1 << "" << false << false;
        // Policy matching is case-sensitive, so "AUTO" reads as manual and shows the button. With
        // the runtime down the unknown state never matters.
        QTest::newRow("unknown state, runtime down")
            << true << "AUTO" << report("exploding") << false << true << "Manual · On" << true << "clock"
            << "Start Quillmere to prepare Q7-mini." << -1 << "" << false << false;
        // An empty policy also reads as manual, and a ready report hides the status row.
        QTest::newRow("empty policy") << true << "" << report("ready") << true << true << "Manual · On" << true << ""
                                      << "" << -1 << "" << false << false;
    }
    // The card is shown at 420 by 160 before it is read.
    void shows()
    {
        QFETCH(bool, on);
        QFETCH(QString, policy);
        QFETCH(Status, status);
        QFETCH(bool, live);
        QFETCH(bool, onDemand);
        WritingCleanupCard card({on, status, live, onDemand, policy});
        card.resize(420, 160);
        card.show();
        const Shown shown = read(card);
        QTEST(shown.policy, "policyLine");
        QTEST(shown.useAutomatic, "button");
        QTEST(shown.mark, "mark");
        QTEST(shown.text, "text");
        QTEST(shown.bar, "bar");
        QTEST(shown.barValue, "barValue");
        QTEST(shown.advice, "advice");
        QTEST(shown.hint, "hint");
    }

    // The spinner runs only while the card is visible and the status needs it: not before show,
    // off once the report is ready, on again for checking, and off after hide.
    void theSpinnerRunsOnlyWhileVisible()
    {
        WritingCleanupCard card({true, std::nullopt, true, true, "auto"});
        auto *spinner = card.findChild<CleanupSpinner *>();
        QVERIFY(!spinner->isSpinning());
        card.show();
        QVERIFY(spinner->isSpinning());
        card.setInputs({true, report("ready"), true, true, "auto"});
        QVERIFY(!spinner->isSpinning());
        card.setInputs({true, report("checking"), true, true, "auto"});
        QVERIFY(spinner->isSpinning());
        card.hide();
        QVERIFY(!spinner->isSpinning());
    }

    // A click emits cleanupEnabledEdited with the new value, and cleanupEnabledChanged fires after
    // the inputs are updated, so its handler already reads true.
    void changeIsReportedAfterTheValueChanged()
    {
        WritingCleanupCard card({false, std::nullopt, true, true, "auto"});
        QList<bool> written;
        QList<bool> seenByOnChange;
        int automatic = 0;
        connect(&card, &WritingCleanupCard::cleanupEnabledEdited, this, [&](bool on) { written << on; });
        connect(&card, &WritingCleanupCard::cleanupEnabledChanged, this,
                [&] { seenByOnChange << card.inputs().cleanupEnabled; });
        connect(&card, &WritingCleanupCard::useAutomaticRequested, this, [&] { ++automatic; });
        QCOMPARE(seenByOnChange.size(), 0);

        QTest::mouseClick(card.findChild<SettingsSwitch *>("writing-cleanup-enabled"), Qt::LeftButton);
        QCOMPARE(written, QList<bool>{true});
        QCOMPARE(seenByOnChange, QList<bool>{true});

        // The owner's echo of the same value changes nothing; a value from outside runs it.
        card.setInputs({true, std::nullopt, true, true, "on"});
        QCOMPARE(seenByOnChange.size(), 1);
        card.setInputs({false, std::nullopt, true, true, "on"});
        QCOMPARE(seenByOnChange, (QList<bool>{true, false}));
        QCOMPARE(written.size(), 1);

        // Under the manual policy "on" the use-automatic button is present; the card is shown
        // first so the click reaches a visible button, and it emits useAutomaticRequested once.
        card.show();
        QTest::mouseClick(card.findChild<QPushButton *>("writing-cleanup-use-automatic"), Qt::LeftButton);
        QCOMPARE(automatic, 1);
    }

    // Renders one card for each phase at a width of 520 into a 2x image on a dark fill, saving a
    // PNG named after the phase; a failed write reports the error text.
    void renders()
    {
        const QList<std::pair<const char *, WritingCleanupCardInputs>> phases{
            {"off", {false, std::nullopt, true, true, "off"}},
            {"waiting", {true, std::nullopt, false, true, "on"}},
            {"checking", {true, report("checking"), true, true, "auto"}},
            {"downloading", {true, report("downloading", 42), true, true, "auto"}},
            {"preparing", {true, report("preparing"), true, true, "auto"}},
            {"ready", {true, report("ready"), true, false, "auto"}},
            {"failed", {true, report("failed"), true, true, "on"}},
            {"paused-memory", {true, report("paused_memory"), true, true, "auto"}},
            {"sleeping", {true, report("sleeping"), true, true, "auto"}},
        };
        for (const auto &[name, inputs] : phases) {
            WritingCleanupCard card(inputs);
            card.setFixedWidth(520);
            card.adjustSize();
            QImage image(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(QColor(0x0C, 0x0C, 0x0E));
            card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            QString error;
            QVERIFY2(fileio::writePNG(testing::outputDirectory("cleanup-card") + "/" + name + ".png", image, &error),
                     qPrintable(error));
        }
    }
};

QUILLMERE_TEST_MAIN(TestWritingCleanupCard)
#include "tst_writingcleanupcard.moc"
