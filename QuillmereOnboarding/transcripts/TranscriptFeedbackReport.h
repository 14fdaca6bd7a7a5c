#pragma once

#include "services/AppContext.h"
#include "transcripts/TranscriptFeedbackUpload.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace quillmere {

class VocabularyManager;

// One report of the feedback composer, from the sheet's first value to the outcome: the
// local copy, the upload, the learning and the completion message. The sheet does not
// own it: an upload outlives the sheet, and its outcome is still handled with the draft
// as it last stood. It asks for the vocabulary manager only when it learns, and learns
// through it while that lives; whoever
// shows its message connects to completed() with a context that ends the connection
// when it goes.
class TranscriptFeedbackReport : public QObject
{
    Q_OBJECT

public:
    // Parented to the application, so that one still under way at exit is freed.
    TranscriptFeedbackReport(TranscriptHistoryEntry entry, MadeOnFirstUse<VocabularyManager> vocabularyManager,
                             TranscriptFeedbackUploadSettings uploadSettings = {});
    ~TranscriptFeedbackReport() override;

    const TranscriptHistoryEntry &entry() const { return m_entry; }
    // The user's choices now; the sheet writes every change here.
    const feedbackDraft &draft() const { return m_draft; }
    // Whether the entry's clip passed the clip check when the report began: the audio
    // option starts on, and can be turned on, only then.
    bool isClipAvailable() const { return m_clipAvailable; }
    void setDraft(const feedbackDraft &draft) { m_draft = draft; }

    bool canSubmitFeedback() const;
    // The API origin's scheme begins with "http".
    bool isUploadAvailable() const;
    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    void saveLocalCopy();
    void submitReport();
    // Learns from the report, then completes with `base`, plus the vocabulary note when
    // words were learned; `failure` when `base` tells of something that could not be done.
    // Counts as submitting while the learning waits for the lock.
    void finishWithVocabularyUpdate(const QString &base, bool failure = false);

    // The sheet is gone: freed now, or once an upload under way has been handled.
    void release();

    // The local copy's message says what the file manager did with it.
    static const QString kLocalCopySaved;
    static const QString kLocalCopySavedFolderOpened;
    static const QString kLocalCopySavedNotShown;
    static const QString kLocalCopySavedWithoutClip;
    static const QString kLocalCopySavedWithoutClipFolderOpened;
    static const QString kLocalCopySavedWithoutClipNotShown;
    static const QString kExportFailed;
    static const QString kSubmittedWithAudio;
    static const QString kSubmitted;
    static const QString kUploadFailedSavedLocally;
    static const QString kUploadFailedSavedLocallyWithoutClip;
    static const QString kUploadUnavailableSavedLocally;
    static const QString kUploadUnavailableSavedLocallyWithoutClip;
    static const QString kSubmitFailed;
    static const QString kVocabularyNote;

signals:
    void submittingChanged(bool submitting);
    void errorMessageChanged();
    // The report is done with; `message` is for the page's banner, a failure's when the
    // report could not be sent or saved in full.
    void completed(const QString &message, bool failure);
    // Right after completed(), once the page has the message: the sheet closes.
    void closeRequested();

private:
    void handleUploadOutcome(const TranscriptFeedbackOutcome &outcome);
    void revealThenComplete(const QString &bundle, bool clipLeftOut);
    void complete(const QString &message, bool failure);
    void setErrorMessage(std::optional<QString> message);
    void setSubmitting(bool submitting);

    TranscriptHistoryEntry m_entry;
    MadeOnFirstUse<VocabularyManager> m_makeVocabulary;
    QPointer<VocabularyManager> m_vocabulary;
    TranscriptFeedbackUploader *m_uploader;
    feedbackDraft m_draft;
    bool m_clipAvailable = false;
    std::optional<QString> m_errorMessage;
    bool m_submitting = false;
    bool m_released = false;
    bool m_learning = false;
};

} // namespace quillmere
