/*
 * Builds the notes section: a label, then a fixed-size box at the column width. The box holds a
 * transparent plain-text editor in the body font, with a grey hint laid over it. The hint's
 * visibility follows the text on every edit, and it is updated before textChanged goes out. text()
 * reads the editor each time; no copy is kept.
 */
#include "transcripts/FeedbackNotesBlock.h"

#include "components/DesignTokens.h"
#include "components/TokenLabel.h"
#include "runtime_files/TextConventions.h"
#include "transcripts/FeedbackComposerMetrics.h"
#include "transcripts/FeedbackComposerTextBox.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quillmere {

using namespace feedbackcomposer;

FeedbackNotesBlock::FeedbackNotesBlock(QWidget *parent)
    : QWidget(parent)
{
    auto *notes = new QVBoxLayout(this);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(8);
    notes->addWidget(makeTokenLabel(QStringLiteral("Notes"), tokens::rowLabelFont(), tokens::textPrimary()));
    auto *notesBox = new TextBox(0.045);
    notesBox->setFixedWidth(kColumnWidth);
    // The height is fixed, so the box does not grow with the notes.
    notesBox->setFixedHeight(56);
    m_notes = new BoxedPlainText(QMargins(8, 6, 8, 6), notesBox);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    // The background, the viewport fill and the Base colour are all cleared, so the TextBox's own
    // faint fill shows through.
    m_notes->setBackgroundVisible(false);
    m_notes->viewport()->setAutoFillBackground(false);
    m_notes->setFont(bodyFont());
    QPalette notesPalette = m_notes->palette();
    notesPalette.setColor(QPalette::Base, Qt::transparent);
    notesPalette.setColor(QPalette::Text, tokens::textPrimary());
    m_notes->setPalette(notesPalette);
    m_placeholder = placeholderOver(notesBox, QStringLiteral("Optional extra context for the team."));
    m_placeholder->setObjectName(QStringLiteral("notesPlaceholder"));
    notes->addWidget(notesBox);
    // Called once before the connection exists, so the hint already matches the editor's empty
    // starting text.
    showPlaceholder();
    // The placeholder follows the text before the sheet hears of the change.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        showPlaceholder();
        emit textChanged();
    });
}

void FeedbackNotesBlock::showPlaceholder()
{
    // The check runs on text::trimmed of the notes rather than on the raw string.
    m_placeholder->setVisible(text::trimmed(text()).isEmpty());
}

QString FeedbackNotesBlock::text() const
{
    return m_notes->toPlainText();
}

} // namespace quillmere
