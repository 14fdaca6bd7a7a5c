#pragma once

#include "transcripts/TranscriptFeedbackFormatting.h"

#include <QPlainTextEdit>

namespace quillmere {

// The expected-output editor of the feedback composer: plain text on a transparent
// background, with two bindings. A value set from outside is applied only when it
// differs from what the editor shows (a selection is clamped first); the user's edits
// and selection moves come back through the change signals. The editor's own signal
// connections carry edits back, so there is no separate delegate object.
class FormattingFeedbackTextView : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textValueChanged)
    Q_PROPERTY(quillmere::TextRange selectedRange READ selectedRange WRITE setSelectedRange NOTIFY selectedRangeChanged)

public:
    explicit FormattingFeedbackTextView(qreal fontSize = 13, qreal lineSpacing = 1.1, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    TextRange selectedRange() const { return m_selection; }
    void setSelectedRange(TextRange range);

    qreal lineSpacing() const { return m_lineSpacing; }

    // The editor's contents as a string, line breaks as "\n".
    QString editorString() const;
    // The editor's selection in UTF-16 units of editorString().
    TextRange editorSelection() const;

signals:
    // QPlainTextEdit already has a textChanged() without the text.
    void textValueChanged(const QString &text);
    void selectedRangeChanged(quillmere::TextRange range);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void onContentsChanged();
    void onSelectionMoved();

    qreal m_fontSize;
    qreal m_lineSpacing;
    QString m_text;
    TextRange m_selection{0, 0};
    // Set while a bound value is being written into the editor.
    bool m_applying = false;
};

} // namespace quillmere
