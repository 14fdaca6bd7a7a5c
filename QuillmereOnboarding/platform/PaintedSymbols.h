#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

class QPainter;

namespace quillmere::platform::painted {

// The symbols drawn by our own painter, on a 16 x 16 grid, for names the icon theme has
// no icon for (see SystemSymbols). The painter is already placed and scaled to the grid.

QStringList symbolNames();
// Draws `name` and returns true, or returns false when it has no painter.
bool paintSymbol(QPainter &p, const QString &name, QFont::Weight weight, const QColor &color);
// The neutral placeholder for a name neither the theme nor a painter knows.
void paintGenericSymbol(QPainter &p, QFont::Weight weight, const QColor &color);

} // namespace quillmere::platform::painted
