/*
 * Takes one feedback report from its draft to a completion message. It uploads when an HTTP(S)
 * origin is set. Otherwise, or after a failed upload, it exports a local bundle and reveals it,
 * then may update the vocabulary before emitting completed and closeRequested. m_submitting marks
 * any pending step and m_learning the vocabulary update. The report is parented to the application
 * and deletes itself only once release() was called and neither step is pending, from whichever
 * path finishes last.
 */
#include "transcripts/TranscriptFeedbackReport.h"

#include "platform/ProductTexts.h"
#include "platform/UrlOpener.h"
#include "runtime_files/ServiceOrigins.h"
#include "runtime_files/TextConventions.h"
#include "transcripts/TranscriptFeedbackExport.h"
#include "vocabulary/VocabularyManager.h"

#include <QCoreApplication>
#include <QUrl>

namespace quillmere {

// Two messages come from the platform's product texts; the rest are literal.
const QString TranscriptFeedbackReport::kLocalCopySaved =
    platform::productText(platform::ProductText::localCopyRevealed);
const QString TranscriptFeedbackReport::kLocalCopySavedFolderOpened =
    QStringLiteral("Saved a local feedback copy and opened its folder.");
const QString TranscriptFeedbackReport::kLocalCopySavedNotShown = QStringLiteral("Saved a local feedback copy.");
const QString TranscriptFeedbackReport::kLocalCopySavedWithoutClip =
    platform::productText(platform::ProductText::localCopyWithoutClipRevealed);
const QString TranscriptFeedbackReport::kLocalCopySavedWithoutClipFolderOpened = QStringLiteral(
    "Saved a local feedback copy without the audio clip, which couldn\u2019t be read, and opened its folder.");
const QString TranscriptFeedbackReport::kLocalCopySavedWithoutClipNotShown =
    QStringLiteral("Saved a local feedback copy without the audio clip, which couldn\u2019t be read.");
const QString TranscriptFeedbackReport::kExportFailed =
    QStringLiteral("Quillmere couldn\u2019t prepare the report bundle. Please try again.");
const QString TranscriptFeedbackReport::kSubmittedWithAudio =
    QStringLiteral("Submitted feedback to Quillmere with the matching audio clip.");
const QString TranscriptFeedbackReport::kSubmitted = QStringLiteral("Submitted feedback to Quillmere.");
const QString TranscriptFeedbackReport::kUploadFailedSavedLocally =
    QStringLiteral("Quillmere couldn\u2019t upload that feedback, so it saved a local copy instead.");
const QString TranscriptFeedbackReport::kUploadFailedSavedLocallyWithoutClip =
    QStringLiteral("Quillmere couldn\u2019t upload that feedback, so it saved a local copy instead, without the audio "
                   "clip, which couldn\u2019t be read.");
const QString TranscriptFeedbackReport::kUploadUnavailableSavedLocally =
    QStringLiteral("Quillmere can\u2019t upload feedback on this install, so it saved a local copy instead.");
const QString TranscriptFeedbackReport::kUploadUnavailableSavedLocallyWithoutClip =
    QStringLiteral("Quillmere can\u2019t upload feedback on this install, so it saved a local copy instead, without "
                   "the audio clip, which couldn\u2019t be read.");
const QString TranscriptFeedbackReport::kSubmitFailed =
    QStringLiteral("Quillmere couldn\u2019t submit that feedback. Please try again.");
const QString TranscriptFeedbackReport::kVocabularyNote =
    QStringLiteral(" Updated your personal vocabulary for future dictation.");

// Parented to the application object rather than a view, so the report outlives its window until
// release() lets it go; the uploader is the report's child.
TranscriptFeedbackReport::TranscriptFeedbackReport(TranscriptHistoryEntry entry,
                                                   MadeOnFirstUse<VocabularyManager> vocabularyManager,
                                                   TranscriptFeedbackUploadSettings uploadSettings)
    : QObject(QCoreApplication::instance())
    , m_entry(std::move(entry))
    , m_makeVocabulary(std::move(vocabularyManager))
    , m_uploader(new TranscriptFeedbackUploader(std::move(uploadSettings), this))
{
    // The draft starts as the transcript's shown text, with context included.
    m_draft.correctedText = entryDisplayText(m_entry);
    // The same check as the row's play button: a clip that is gone, not a regular file or
    // outside the audio folder starts off, so the report can still be saved or sent.
    m_clipAvailable = usableClipPath(m_entry).has_value();
    m_draft.includeAudio = m_clipAvailable;
    m_draft.includeContext = true;
}

TranscriptFeedbackReport::~TranscriptFeedbackReport() = default;

bool TranscriptFeedbackReport::canSubmitFeedback() const
{
    return !text::trimmed(m_draft.correctedText).isEmpty();
}

bool TranscriptFeedbackReport::isUploadAvailable() const
{
    // An origin set in the settings wins over the service default. Both http and https pass; any
    // other or empty scheme falls back to a local copy.
    const QUrl origin = m_uploader->settings().apiOrigin.value_or(origins::apiOrigin());
    return origin.scheme().startsWith(QLatin1String("http"));
}

void TranscriptFeedbackReport::saveLocalCopy()
{
    // Ignored while an upload, reveal or vocabulary update is pending. Unlike submitReport, saving
    // does not require a non-empty corrected text.
    if (m_submitting)
        return;
    setErrorMessage(std::nullopt);
    const std::optional<TranscriptFeedbackExportResult> exported = exportFeedbackBundle(m_entry, m_draft);
    if (!exported) {
        // The export's own reason is not shown.
        setErrorMessage(kExportFailed);
        return;
    }
    revealThenComplete(exported->bundleURL, exported->clipLeftOut);
}

void TranscriptFeedbackReport::revealThenComplete(const QString &bundle, bool clipLeftOut)
{
    // The message waits for the file manager's answer (never on this thread); the
    // report stays alive until then, as it does for an upload.
    setSubmitting(true);
    platform::UrlOpener::system().revealFiles(
        {QUrl::fromLocalFile(bundle)}, [self = QPointer<TranscriptFeedbackReport>(this), clipLeftOut](auto outcome) {
            // The QPointer turns a callback arriving after the report's destruction into a no-op.
            if (!self)
                return;
            using Outcome = platform::UrlOpener::RevealOutcome;
            // Revealed, folder opened or not shown, each with a variant for a left-out clip; a
            // left-out clip completes as a failure.
            const QString &message =
                outcome == Outcome::revealed ? (clipLeftOut ? kLocalCopySavedWithoutClip : kLocalCopySaved)
                : outcome == Outcome::folderOpened
                    ? (clipLeftOut ? kLocalCopySavedWithoutClipFolderOpened : kLocalCopySavedFolderOpened)
                    : (clipLeftOut ? kLocalCopySavedWithoutClipNotShown : kLocalCopySavedNotShown);
            // Cleared before the update, which sets it again when learning starts.
            self->setSubmitting(false);
            // Learning may go on on its worker; it completes the report and lets it go.
            self->finishWithVocabularyUpdate(message, clipLeftOut);
            // When learning started, its own callback does the deletion instead.
            if (!self->m_learning && self->m_released)
                self->deleteLater();
        });
}

void TranscriptFeedbackReport::submitReport()
{
    if (!canSubmitFeedback() || m_submitting)
        return;
    setErrorMessage(std::nullopt);
    // Without an upload origin, the submission becomes a local save.
    if (!isUploadAvailable()) {
        saveLocalCopy();
        return;
    }
    setSubmitting(true);
    m_uploader->submitFeedback(m_entry, m_draft, this,
                               [this](const TranscriptFeedbackOutcome &outcome) { handleUploadOutcome(outcome); });
}

void TranscriptFeedbackReport::handleUploadOutcome(const TranscriptFeedbackOutcome &outcome)
{
    if (outcome) {
        // The message mentions audio only when the result says the server stored it.
        finishWithVocabularyUpdate(outcome.value().stored_audio ? kSubmittedWithAudio : kSubmitted);
    } else if (const auto exported = exportFeedbackBundle(m_entry, m_draft)) {
        // The upload's reason, a server's message included, is never shown; the draft
        // saved is the one current now, with edits made while the upload ran.
        platform::UrlOpener::system().revealFiles({QUrl::fromLocalFile(exported->bundleURL)});
        // Without the HTTP module no upload can ever work here: the message says so
        // rather than that this one failed.
        const bool unavailable = outcome.error().uploadUnavailable;
        const QString &saved =
            exported->clipLeftOut
                ? (unavailable ? kUploadUnavailableSavedLocallyWithoutClip : kUploadFailedSavedLocallyWithoutClip)
                : (unavailable ? kUploadUnavailableSavedLocally : kUploadFailedSavedLocally);
        // A local copy saved after a failed upload completes as a failure.
        finishWithVocabularyUpdate(saved, true);
    } else {
        // When the fallback export also fails, the error is shown and the report stays open.
        setErrorMessage(kSubmitFailed);
    }
    // While learning runs, its callback clears submitting and deletes; otherwise this does it for
    // each outcome above.
    if (!m_learning) {
        setSubmitting(false);
        if (m_released)
            deleteLater();
    }
}

void TranscriptFeedbackReport::finishWithVocabularyUpdate(const QString &base, bool failure)
{
    // The store is made only for a report that learns; its first read comes before the
    // learning's edit on its worker.
    if (!m_vocabulary && m_makeVocabulary)
        m_vocabulary = std::exchange(m_makeVocabulary, nullptr)();
    if (!m_vocabulary) {
        // Without a store the report completes at once.
        complete(base, failure);
        return;
    }
    // What was heard: the raw recognition when it has any non-space text, else the shown text.
    QString heard = text::trimmed(m_entry.raw_recognition_text);
    if (heard.isEmpty())
        heard = entryDisplayText(m_entry);
    const QString context =
        (QStringList{m_entry.window_title, m_entry.target_label} + m_entry.context_name_candidates).join(u' ');
    // The target label stands in when the app name is empty.
    const QString appName = m_entry.app_name.isEmpty() ? m_entry.target_label : m_entry.app_name;
    m_learning = true;
    setSubmitting(true);
    m_vocabulary->learnFromTranscriptFeedback(heard, m_draft.correctedText, context, appName, this,
                                              [this, base, failure](const VocabularyResult<QStringList> &learned) {
                                                  m_learning = false;
                                                  setSubmitting(false);
                                                  // The vocabulary note is added only when learning
                                                  // succeeded and returned at least one entry; a
                                                  // failed update still completes with the base
                                                  // message.
                                                  const bool noted = learned && !learned.value().isEmpty();
                                                  complete(noted ? base + kVocabularyNote : base, failure);
                                                  if (m_released)
                                                      deleteLater();
                                              });
}

void TranscriptFeedbackReport::release()
{
    m_released = true;
    // While busy, deletion waits for the pending step, which checks m_released when it ends.
    if (!m_submitting && !m_learning)
        deleteLater();
}

void TranscriptFeedbackReport::complete(const QString &message, bool failure)
{
    // completed is emitted before closeRequested, so listeners get the message before the close
    // request.
    emit completed(message, failure);
    emit closeRequested();
}

void TranscriptFeedbackReport::setErrorMessage(std::optional<QString> message)
{
    // Emits only on an actual change.
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void TranscriptFeedbackReport::setSubmitting(bool submitting)
{
    // Nested steps may set the flag to true again without extra signals.
    if (submitting == m_submitting)
        return;
    m_submitting = submitting;
    emit submittingChanged(submitting);
}

} // namespace quillmere
