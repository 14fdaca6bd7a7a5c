#include "transcripts/FormattingFeedbackTextView.h"

#include "components/DesignTokens.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocumentFragment>

namespace quillmere {

FormattingFeedbackTextView::FormattingFeedbackTextView(qreal fontSize, qreal lineSpacing, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_fontSize(fontSize)
    , m_lineSpacing(lineSpacing)
{
    // Transparent: the composer's surface shows through.
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);

    QPalette colours = palette();
    const QColor selectionFill = tokens::whiteWithOpacity(0.18);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::transparent);
        colours.setColor(group, QPalette::Window, Qt::transparent);
        colours.setColor(group, QPalette::Text, tokens::textPrimary());
        colours.setColor(group, QPalette::Highlight, selectionFill);
        colours.setColor(group, QPalette::HighlightedText, tokens::textPrimary());
    }
    setPalette(colours);
    setFont(tokens::fontInFamily(QString::fromLatin1(tokens::kTextFamily), m_fontSize, QFont::Normal));

    document()->setDocumentMargin(0);
    setViewportMargins(tokens::kTextBoxInset, tokens::kTextBoxVerticalInset, tokens::kTextBoxInset,
                       tokens::kTextBoxVerticalInset);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The composer sizes the editor to its text; it never scrolls by itself.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(true);
    // Setting up the document is not an edit the user could undo.
    document()->clearUndoRedoStacks();

    connect(document(), &QTextDocument::contentsChanged, this, &FormattingFeedbackTextView::onContentsChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &FormattingFeedbackTextView::onSelectionMoved);
    connect(this, &QPlainTextEdit::selectionChanged, this, &FormattingFeedbackTextView::onSelectionMoved);
}

QString FormattingFeedbackTextView::editorString() const
{
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

TextRange FormattingFeedbackTextView::editorSelection() const
{
    const QTextCursor cursor = textCursor();
    return TextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void FormattingFeedbackTextView::setText(const QString &text)
{
    // m_text follows every change of the editor, so an equal value needs no look at it.
    if (text == m_text)
        return;
    if (text != editorString() && document()->isEmpty() && document()->availableUndoSteps() == 0) {
        // The first text is where editing starts: nothing to undo back to.
        m_applying = true;
        setPlainText(text);
        m_applying = false;
    } else if (text != editorString()) {
        // One undoable step, so the standard undo brings back what the user had.
        m_applying = true;
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        cursor.endEditBlock();
        m_applying = false;
    }
    // The editor holds line breaks as "\n" (a "\r\n" or "\r" becomes one): the binding
    // follows what it shows.
    const QString shown = editorString();
    if (shown != m_text) {
        m_text = shown;
        emit textValueChanged(m_text);
    }
    // The selection is reported when the caller sets it next, not from this intermediate state.
}

void FormattingFeedbackTextView::setSelectedRange(TextRange range)
{
    // The editor's own selection always lies on character boundaries.
    if (range == m_selection && range == editorSelection())
        return;
    const TextRange clamped = clampedSelectionRange(range, editorString());
    if (clamped != editorSelection()) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(int(clamped.location));
        cursor.setPosition(int(clamped.end()), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    onSelectionMoved();
}

void FormattingFeedbackTextView::onContentsChanged()
{
    if (m_applying)
        return;
    const QString shown = editorString();
    if (shown != m_text) {
        m_text = shown;
        emit textValueChanged(m_text);
    }
    onSelectionMoved();
}

void FormattingFeedbackTextView::onSelectionMoved()
{
    if (m_applying)
        return;
    const TextRange selection = editorSelection();
    if (selection != m_selection) {
        m_selection = selection;
        emit selectedRangeChanged(m_selection);
    }
}

bool FormattingFeedbackTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() || source->hasHtml();
}

void FormattingFeedbackTextView::insertFromMimeData(const QMimeData *source)
{
    // Styled text arrives as plain text, in the editor's own font and colour.
    const QString plain =
        source->hasText() ? source->text() : QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    QTextCursor cursor = textCursor();
    cursor.insertText(plain, QTextCharFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace quillmere
