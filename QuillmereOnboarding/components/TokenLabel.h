#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace quillmere {

// A plain-text label in one of the token fonts and colours; the text is shown verbatim.
QLabel *makeTokenLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
// Recolours a label made by makeTokenLabel.
void setLabelColor(QLabel *label, const QColor &color);

} // namespace quillmere
