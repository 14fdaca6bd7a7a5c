#pragma once

#include "transcripts/TranscriptDayIndex.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QWidget>

#include <chrono>
#include <optional>

class QMenu;
class QVariantAnimation;

namespace quillmere {

class FittedLabel;
class TranscriptRowIconButton;
class TranscriptRowExpandButton;
class SelectableCutText;
class TranscriptCopiedBadge;

// One transcript of the transcripts page: where and when it was typed, its text (three
// lines, expandable) and its actions. The row owns no data; the page hands it the entry
// and whether its clip plays, and acts on what the row asks for.
class TranscriptHistoryRowView : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCopyConfirmationDuration{700};
    static constexpr qsizetype kExpandCharacterLimit = TranscriptDayIndex::kExpandCharacterLimit;
    static constexpr qsizetype kExpandPieceLimit = 3;

    explicit TranscriptHistoryRowView(const TranscriptHistoryEntry &entry, bool isPlaying = false,
                                      QWidget *parent = nullptr,
                                      std::chrono::milliseconds copyConfirmationDuration = kCopyConfirmationDuration);
    ~TranscriptHistoryRowView() override;

    const TranscriptHistoryEntry &entry() const { return m_entry; }
    // A new record under the same id keeps the row's own state. The clip is checked
    // again even for the same record: it may have been written or removed since.
    void setEntry(const TranscriptHistoryEntry &entry);
    void recheckClip();
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);

    bool isExpanded() const { return m_isExpanded; }
    // At once (a restored state); the expand button animates instead.
    void setExpanded(bool expanded);
    // Toggles the state at once and lets the text's height follow in 0.16 s.
    void toggleExpandedAnimated();
    // The text's height while it moves between its two heights, else nothing.
    std::optional<int> animatedTextHeight() const { return m_animatedTextHeight; }
    bool showsCopyConfirmation() const { return m_showsCopyConfirmation; }
    qint64 copyFeedbackGeneration() const { return m_copyFeedbackGeneration; }
    // The entry's clip passed the history's check when the row was given the entry.
    bool hasClip() const { return m_hasClip; }

    // More than 220 characters, or more than 3 pieces at "\n" (a "\r\n" is one character
    // and does not split). Stops counting once the answer is known.
    static bool isExpandableText(const QString &text);
    // "Play audio, 2.3s": the clip's length, at least 0.1 s.
    static QString playAudioToolTip(qint64 durationMs);
    // "--:--" when undated.
    static QString timeLabelText(const TranscriptHistoryEntry &entry);

    // Runs the copy sequence, as the copy button does.
    void copy();

    // Parts, for tests and renders.
    QWidget *audioButton() const;
    QWidget *copyButton() const;
    QWidget *reportButton() const;
    QWidget *moreOptionsButton() const;
    QWidget *expandButton() const;
    QWidget *copiedBadge() const;
    QString timeText() const;
    QString windowLabelText() const;
    // The "More options" menu as it opens now.
    QMenu *moreOptionsMenu() const { return m_menu; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The row's actions, each with the entry as the row shows it now.
    void copyRequested(const TranscriptHistoryEntry &entry);
    void reportRequested(const TranscriptHistoryEntry &entry);
    void playbackToggleRequested(const TranscriptHistoryEntry &entry);
    void deleteRequested(const TranscriptHistoryEntry &entry);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showEntry();
    void showPlaying();
    void showCopyConfirmation();
    void layoutRow();
    void placeBadge();
    void rebuildMenu();

    TranscriptHistoryEntry m_entry;
    bool m_isPlaying = false;
    bool m_hasClip = false;
    bool m_isExpandable = false;
    bool m_isExpanded = false;
    std::optional<int> m_animatedTextHeight;
    QVariantAnimation *m_expandAnimation = nullptr;
    bool m_showsCopyConfirmation = false;
    qint64 m_copyFeedbackGeneration = 0;
    std::chrono::milliseconds m_copyConfirmationDuration;

    FittedLabel *m_appLabel;
    QWidget *m_dot;
    FittedLabel *m_windowLabel;
    FittedLabel *m_timeLabel;
    int m_appWidth = 0;
    int m_windowWidth = 0;
    int m_timeWidth = 0;
    TranscriptRowIconButton *m_audioButton;
    TranscriptRowIconButton *m_copyButton;
    TranscriptRowIconButton *m_reportButton;
    TranscriptRowIconButton *m_moreButton;
    SelectableCutText *m_text;
    TranscriptRowExpandButton *m_expandButton;
    TranscriptCopiedBadge *m_badge;
    QMenu *m_menu;
};

} // namespace quillmere
