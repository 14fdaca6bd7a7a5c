#pragma once

#include "components/DesignTokens.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace quillmere::feedbackcomposer {

// The width the expected output's text has inside the editor.
inline constexpr int kEditorTextWidth = 488;
inline constexpr int kMinimumEditorHeight = 128;
// The column's width: the editor's text width plus its insets left and right.
inline constexpr int kColumnWidth = kEditorTextWidth + 2 * tokens::kTextBoxInset;
inline constexpr qreal kLineSpacing = 1.1;

// The sheet's texts (transcript, expected output, notes) are set in this font.
QFont bodyFont();
// The height of a text at the editor's text width in the body font, with the line spacing.
qreal measuredTextHeight(const QString &text);
// The editor's height for a text: its measured height plus the insets, never below
// kMinimumEditorHeight.
int editorHeight(const QString &text);

// A grey hint over the top left of a text box, which passes clicks to the text under it.
QLabel *placeholderOver(QWidget *box, const QString &text);

} // namespace quillmere::feedbackcomposer
