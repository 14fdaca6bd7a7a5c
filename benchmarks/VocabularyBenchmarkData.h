/*
 * Builds inputs for the vocabulary benchmarks. One helper spins the Qt event loop until an edit
 * reports back through its callback. The other generates a large document of manual word entries
 * followed by observed entries that carry evidence, app counts and context terms. The two helpers
 * share no state.
 */
#pragma once

#include "vocabulary/VocabularyDocument.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

// Runs the event loop until an edit started by `start` has given its outcome.
template<typename Outcome, typename Start>
Outcome awaitOutcome(Start start)
{
    // Stays empty until the callback runs, and the loop below has no timeout, so a `start` that
    // never calls back blocks here forever.
    std::optional<Outcome> outcome;
    start([&](const Outcome &value) { outcome = value; });
    // WaitForMoreEvents sleeps until an event arrives rather than spinning on the CPU.
    while (!outcome)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return *outcome;
}

// A large vocabulary: `manual` word entries and `observed` runtime entries with evidence.
inline quillmere::VocabularyDocument largeVocabulary(int manual, int observed)
{
    using namespace quillmere;
    VocabularyDocument document;
    document.schemaVersion = 5;
    // Manual entries come first in `entries`, then the observed ones.
    for (int i = 0; i < manual; ++i) {
        VocabularyEntry e = defaultVocabularyEntry();
        e.replacementWord = QStringLiteral("Word%1").arg(i);
        e.state = QStringLiteral("manual");
        // The day cycles through 01 to 28, so every timestamp is a real date. For example, i = 30
        // gives 1 + 30 % 28 = 3, padded to "03".
        e.createdAt = e.updatedAt = QStringLiteral("2025-01-%1T00:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        document.entries.append(e);
    }
    for (int i = 0; i < observed; ++i) {
        VocabularyEntry e = defaultVocabularyEntry();
        e.originalWord = QStringLiteral("heard %1").arg(i);
        e.replacementWord = QStringLiteral("Heard %1").arg(i);
        e.source = QStringLiteral("observed");
        e.state = QStringLiteral("active");
        // Occurrences run from 0 to 49 and then repeat.
        e.occurrences = i % 50;
        // Twenty evidence ids per observed entry, so 1,000 observed entries carry 20,000 ids. The
        // casing list below reuses the first five.
        for (int k = 0; k < 20; ++k)
            e.evidenceIds.append(QStringLiteral("ev-%1-%2").arg(i).arg(k));
        e.casingEvidenceIds = e.evidenceIds.mid(0, 5);
        // The app name with surrounding spaces is kept exactly as written.
        e.appEvidence = {{QStringLiteral("Slack"), 3}, {QStringLiteral(" Mail "), 2}};
        e.contextTerms = {QStringLiteral("Project Apollo"), QStringLiteral("standup notes")};
        e.updatedAt = QStringLiteral("2025-02-%1T00:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        document.entries.append(e);
    }
    return document;
}
