#pragma once

#include "services/AppContext.h"
#include "transcripts/FeedbackComposerMetrics.h"
#include "transcripts/TranscriptFeedbackFormatting.h"
#include "transcripts/TranscriptFeedbackUpload.h"

#include <QDialog>

#include <memory>

class QLabel;
class QScrollArea;

namespace quillmere {

class ExpectedOutputBlock;
class FeedbackButtonBar;
class FeedbackNotesBlock;
class FeedbackOptionsCard;
class TranscriptAudioPlayer;
class TranscriptFeedbackReport;
class VocabularyManager;

// The sheet in which the user reports a transcript that came out wrong: the transcript
// read-only, the expected output with its format bar, notes, what goes with the report,
// and Submit or Save Local Copy. Its report (TranscriptFeedbackReport) outlives it: Cancel
// during an upload closes the sheet, and the outcome is still handled.
class TranscriptFeedbackComposerView : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize kSheetSize{544, 488};
    // The width the expected output's text has inside the editor.
    static constexpr int kEditorTextWidth = feedbackcomposer::kEditorTextWidth;
    static constexpr int kMinimumEditorHeight = feedbackcomposer::kMinimumEditorHeight;

    // The vocabulary manager is not owned, and made only when the report learns: an upload
    // that outlives the page still learns through it while the manager lives.
    TranscriptFeedbackComposerView(const TranscriptHistoryEntry &entry, TranscriptAudioPlayer *audioPlayer,
                                   MadeOnFirstUse<VocabularyManager> vocabularyManager, QWidget *page,
                                   TranscriptFeedbackUploadSettings uploadSettings = {});
    ~TranscriptFeedbackComposerView() override;

    // A fresh composer, opened window-modal over the page's window; freed when it closes.
    static TranscriptFeedbackComposerView *present(const TranscriptHistoryEntry &entry,
                                                   TranscriptAudioPlayer *audioPlayer,
                                                   MadeOnFirstUse<VocabularyManager> vocabularyManager, QWidget *page,
                                                   TranscriptFeedbackUploadSettings uploadSettings = {});

    // The editor's height for a text: measured at kEditorTextWidth in the editor's font,
    // plus its insets, never below kMinimumEditorHeight.
    static int editorHeight(const QString &correctedText);

    // The sheet's report, which tells its outcome (TranscriptFeedbackReport::completed).
    // It outlives the sheet: a message can come after Cancel, when the sheet is gone.
    TranscriptFeedbackReport *report() const { return m_report; }

    QString correctedText() const { return m_correctedText; }
    TextRange correctedSelection() const { return m_correctedSelection; }
    bool isSubmitting() const;
    std::optional<QString> errorMessage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildForm(const TranscriptHistoryEntry &entry, TranscriptAudioPlayer *audioPlayer);
    void setCorrectedText(const QString &text);
    void applyFormat(TranscriptFeedbackFormatAction action);
    void revealCaret();
    void pushDraft();
    void refresh();

    TranscriptFeedbackReport *m_report;
    QString m_correctedText;
    TextRange m_correctedSelection{0, 0};

    QScrollArea *m_scroll = nullptr;
    ExpectedOutputBlock *m_expected = nullptr;
    FeedbackNotesBlock *m_notes = nullptr;
    FeedbackOptionsCard *m_options = nullptr;
    QLabel *m_error = nullptr;
    FeedbackButtonBar *m_buttons = nullptr;
};

} // namespace quillmere
