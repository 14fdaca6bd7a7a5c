/*
 * Lays out the expected-output editor. A title and hint line sits over a FeedbackFormatBar, and
 * below that a fixed-width TextBox holds a FormattingFeedbackTextView seeded with the given text
 * and selection. A placeholder label is laid over the box. The block does not follow edits itself:
 * the owner calls fitText with the current text, which resizes the box to the measured height and
 * shows the placeholder only while the text is blank.
 */
#include "transcripts/ExpectedOutputBlock.h"

#include "components/DesignTokens.h"
#include "components/TokenLabel.h"
#include "runtime_files/TextConventions.h"
#include "transcripts/FeedbackComposerMetrics.h"
#include "transcripts/FeedbackComposerTextBox.h"
#include "transcripts/FeedbackFormatBar.h"
#include "transcripts/FormattingFeedbackTextView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

using namespace feedbackcomposer;

ExpectedOutputBlock::ExpectedOutputBlock(const QString &text, TextRange selection, QWidget *parent)
    : QWidget(parent)
{
    auto *expected = new QVBoxLayout(this);
    expected->setContentsMargins(0, 0, 0, 0);
    expected->setSpacing(8);
    auto *expectedTitle = new QHBoxLayout;
    expectedTitle->addWidget(
        makeTokenLabel(QStringLiteral("Expected output"), tokens::rowLabelFont(), tokens::textPrimary()));
    expectedTitle->addStretch(1);
    expectedTitle->addWidget(
        makeTokenLabel(QStringLiteral("Place the cursor for a break, or select lines to make a list."),
                       tokens::captionFont(), tokens::textSecondary()));
    expected->addLayout(expectedTitle);
    m_formatBar = new FeedbackFormatBar;
    expected->addWidget(m_formatBar);
    m_editorBox = new TextBox(0.045);
    // The box's width is fixed at kColumnWidth, so only its height changes later, in fitText.
    m_editorBox->setFixedWidth(kColumnWidth);
    m_editor = new FormattingFeedbackTextView(13, kLineSpacing, m_editorBox);
    m_editor->setObjectName(QStringLiteral("expectedOutput"));
    m_editor->setAccessibleName(QStringLiteral("Expected output"));
    m_editor->setText(text);
    m_editor->setSelectedRange(selection);
    fillBox(m_editor, m_editorBox);
    // The placeholder is a label made as a child of the box, not an editor feature; only fitText
    // changes whether it is visible.
    m_placeholder =
        placeholderOver(m_editorBox, QStringLiteral("Write the exact text and layout Quillmere should have produced."));
    m_placeholder->setObjectName(QStringLiteral("expectedOutputPlaceholder"));
    expected->addWidget(m_editorBox);
}

void ExpectedOutputBlock::fitText(const QString &text)
{
    // Remeasures only when the text changed or no height was measured yet. The zero check is what
    // makes the first call with empty text measure, since m_measuredText also starts empty.
    if (text != m_measuredText || m_measuredHeight == 0) {
        m_measuredText = text;
        m_measuredHeight = editorHeight(text);
        m_editorBox->setFixedHeight(m_measuredHeight);
    }
    // Blank means empty after text::trimmed, so the placeholder follows what that trimming
    // removes, not only a truly empty string.
    m_placeholder->setVisible(text::trimmed(text).isEmpty());
}

} // namespace quillmere
