#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace quillmere::platform {

// The system's symbol images, drawn by name. Linux has no such set: each symbol name
// maps to an icon of one monochrome icon theme (Adwaita's symbolic icons, from the
// Debian package adwaita-icon-theme), tinted to the caller's colour. A name the table
// lacks, or whose icon the installed theme lacks, is painted here instead.
//
// Used on the GUI thread only.
class SystemSymbols
{
public:
    enum class Source {
        Theme,   // an icon file of the theme
        Painted, // drawn by our own painter for this name
        Generic, // neither: a neutral placeholder shape
    };

    static QString themeName();
    // The theme icon a symbol name maps to; empty when the table has none.
    static QString themeIconName(const QString &symbolName);
    // Every symbol name in the table, and every name with a painter of its own.
    static QStringList mappedSymbolNames();
    static QStringList paintedSymbolNames();
    // The theme's file for a symbol, or empty when it is not installed.
    static QString iconFilePath(const QString &symbolName);
    static Source source(const QString &symbolName);

    // The side of the square a symbol occupies when set in a font of `pointSize`.
    static qreal glyphSide(qreal pointSize);

    // Draws the symbol as if set in the system font at `pointSize` and `weight`,
    // centred in `frame`, in `color` (monochrome; the colour's opacity applies).
    static void paint(QPainter &painter, const QRectF &frame, const QString &symbolName, qreal pointSize,
                      QFont::Weight weight, const QColor &color);

    // An icon that draws the symbol in `color`, for buttons that take a QIcon.
    static QIcon icon(const QString &symbolName, const QColor &color, QFont::Weight weight = QFont::Medium);

    // Folders searched for the theme, in order; empty restores the system's folders.
    static void setSearchPathsForTesting(const QStringList &paths);
};

} // namespace quillmere::platform
