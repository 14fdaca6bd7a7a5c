#pragma once

#include "transcripts/TranscriptFeedbackFormatting.h"

#include <QWidget>

class QLabel;

namespace quillmere {

class FeedbackFormatBar;
class FormattingFeedbackTextView;

// The editor for the output Quillmere should have produced, under its title, hint and
// format bar, with a placeholder while it is blank. The sheet owns the text; the block
// shows it and takes the editor's height from it.
class ExpectedOutputBlock : public QWidget
{
    Q_OBJECT

public:
    ExpectedOutputBlock(const QString &text, TextRange selection, QWidget *parent = nullptr);

    FormattingFeedbackTextView *editor() const { return m_editor; }
    FeedbackFormatBar *formatBar() const { return m_formatBar; }

    // Fits the editor's height to the text and shows the placeholder while it is blank.
    void fitText(const QString &text);

private:
    FeedbackFormatBar *m_formatBar = nullptr;
    FormattingFeedbackTextView *m_editor = nullptr;
    QWidget *m_editorBox = nullptr;
    QLabel *m_placeholder = nullptr;
    // The text the editor's height was last measured for.
    QString m_measuredText;
    int m_measuredHeight = 0;
};

} // namespace quillmere
