#pragma once

#include "components/Banner.h"
#include "services/AppContext.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillmere {

class OutlinedButton;
class TranscriptAudioPlayer;
class TranscriptDayListView;
class TranscriptFeedbackComposerView;
class TranscriptHistoryManager;
class TranscriptHistoryRowView;
class VocabularyManager;

// The "Transcripts" page of the settings window: the transcript history by day with
// copy, playback, report and delete, a one-line banner with the outcome of the last
// action, and an empty state. Built afresh each time it is selected, with its own audio
// player; it shows the history its owner's manager already holds, and the feedback
// composer learns through the vocabulary manager it is handed, made only when a report learns.
class TranscriptsPageView : public QWidget
{
    Q_OBJECT

public:
    // Neither manager is owned: `historyManager` outlives the page, and reports learn
    // through the one `vocabularyManager` gives while it lives.
    TranscriptsPageView(TranscriptHistoryManager *historyManager, MadeOnFirstUse<VocabularyManager> vocabularyManager,
                        QWidget *parent = nullptr);
    ~TranscriptsPageView() override;

    TranscriptHistoryManager *historyManager() const { return m_historyManager; }
    TranscriptAudioPlayer *audioPlayer() const { return m_audioPlayer; }
    // The manager reports learn through, made now if it is not yet.
    VocabularyManager *vocabularyManager() const { return m_vocabularyManager ? m_vocabularyManager() : nullptr; }

    const std::optional<QString> &bannerMessage() const { return m_bannerMessage; }
    // `failure`: the message tells of something Quillmere could not do, and carries the
    // failure symbol rather than the check mark.
    void setBannerMessage(const QString &message, bool failure = false);
    // The entry the feedback composer is open for: setting one opens the composer sheet,
    // clearing it closes the sheet, and closing the sheet clears it.
    const std::optional<TranscriptHistoryEntry> &selectedEntry() const { return m_selectedEntry; }
    void setSelectedEntry(std::optional<TranscriptHistoryEntry> entry);

    // The rows' four actions and the empty state's button.
    void copyEntry(const TranscriptHistoryEntry &entry);
    void createReport(const TranscriptHistoryEntry &entry);
    void togglePlayback(const TranscriptHistoryEntry &entry);
    void deleteEntry(const TranscriptHistoryEntry &entry);
    void openReportsFolder();

    // Parts, for tests and renders.
    Banner *banner() const { return m_banner; }
    QWidget *emptyState() const { return m_emptyState; }
    OutlinedButton *openReportsButton() const { return m_openReportsButton; }
    TranscriptDayListView *dayList() const { return m_dayList; }
    TranscriptHistoryRowView *rowFor(const QString &entryID) const;
    // The open composer sheet, or null.
    TranscriptFeedbackComposerView *composer() const;

private:
    void showEntries();
    void showPlaying();
    void showPlaybackFailure(const QString &entryID);
    void showBanner();
    void updateReportsButton();
    TranscriptHistoryRowView *makeRow(const TranscriptHistoryEntry &entry, QWidget *parent);

    TranscriptHistoryManager *m_historyManager;
    TranscriptAudioPlayer *m_audioPlayer;
    MadeOnFirstUse<VocabularyManager> m_vocabularyManager;
    std::optional<TranscriptHistoryEntry> m_selectedEntry;
    std::optional<QString> m_bannerMessage;
    bool m_bannerIsFailure = false;

    Banner *m_banner;
    QWidget *m_emptyState;
    OutlinedButton *m_openReportsButton;
    QWidget *m_openReportsSpacer;
    TranscriptDayListView *m_dayList;
    QPointer<TranscriptFeedbackComposerView> m_composer;
};

} // namespace quillmere
