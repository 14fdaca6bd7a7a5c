#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace quillmere {

// A plain-text label in one of the token fonts and colours; the text is shown verbatim.
QLabel *makeTokenLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
// A wrapping token label that asks to be as wide as its text, up to `preferredMaxWidth`,
// yet can be laid out narrower (it then wraps): a banner as wide as its message that
// never makes its page wider than the window.
QLabel *makeWrappingTokenLabel(const QString &text, const QFont &font, const QColor &color, int preferredMaxWidth,
                               QWidget *parent = nullptr);
// Recolours a label made by makeTokenLabel.
void setLabelColor(QLabel *label, const QColor &color);

} // namespace quillmere
