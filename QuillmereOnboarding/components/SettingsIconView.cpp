/*
 * Draws a system symbol centred in a square, either alone or on a faint rounded tile. The widget's
 * paintEvent passes its stored name, colour, side and look to the static paint(), which any caller
 * holding a QPainter can also use to draw the same icon into its own frame. The setters repaint
 * only when the value changes; the side and look are fixed at construction. The scale constants
 * are fractions of the side, so a 16 pt glyph sets its symbol at 16 × 0.74 = 11.84 pt.
 */
#include "components/SettingsIconView.h"

#include "components/AccessibleValue.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "platform/SystemSymbols.h"

#include <QPainter>

#include <cmath>

namespace quillmere {

namespace {

constexpr qreal kGlyphScale = 0.74;
constexpr qreal kTileSymbolScale = 0.56;
constexpr qreal kTileRadiusScale = 0.24;
constexpr qreal kTileFillOpacity = 0.05;
constexpr qreal kTileStrokeOpacity = 0.14;
constexpr qreal kTileStrokeWidth = 0.75;

} // namespace

SettingsIconView::SettingsIconView(const QString &systemName, const QColor &color, qreal size, SettingsIconStyle style,
                                   QWidget *parent)
    : QWidget(parent)
    , m_systemName(systemName)
    , m_color(color)
    , m_size(size)
    , m_style(style)
{
    // Widget sizes are whole points, so a fractional side rounds up: a size of 16.5 gives a 17 ×
    // 17 widget.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    // The symbol's name is no word to read: the text beside the icon, or the control
    // that holds it, names what it stands for.
    hideFromAccessibility(this);
}

void SettingsIconView::setSystemName(const QString &name)
{
    if (m_systemName == name)
        return;
    m_systemName = name;
    update();
}

void SettingsIconView::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

qreal SettingsIconView::symbolPointSize() const
{
    return m_size * (m_style == SettingsIconStyle::glyph ? kGlyphScale : kTileSymbolScale);
}

QFont::Weight SettingsIconView::symbolWeight() const
{
    return m_style == SettingsIconStyle::glyph ? QFont::Medium : QFont::DemiBold;
}

qreal SettingsIconView::tileCornerRadius() const
{
    return m_style == SettingsIconStyle::tile ? m_size * kTileRadiusScale : 0;
}

QSize SettingsIconView::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void SettingsIconView::paint(QPainter &painter, const QRectF &frame, const QString &systemName, const QColor &color,
                             qreal size, SettingsIconStyle style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The square is centred on the frame rather than placed at its corner, so a frame larger than
    // `size`, such as the rounded-up widget rect, keeps the icon in the middle.
    const QRectF square(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size);
    if (style == SettingsIconStyle::tile) {
        // The stroke stays inside the square so the widget does not clip it.
        const qreal half = kTileStrokeWidth / 2;
        // Inset by half the stroke, with the radius cut by the same half, the stroke's outer edge
        // follows the full-size tile: for a 20 pt tile the path radius is 20 × 0.24 − 0.375 =
        // 4.425.
        const QPainterPath tile =
            continuousRoundedRect(square.adjusted(half, half, -half, -half), size * kTileRadiusScale - half);
        painter.fillPath(tile, tokens::whiteWithOpacity(kTileFillOpacity));
        painter.strokePath(tile, QPen(tokens::whiteWithOpacity(kTileStrokeOpacity), kTileStrokeWidth));
        // The symbol is drawn after the fill and stroke so it sits on top of the tile.
        platform::SystemSymbols::paint(painter, square, systemName, size * kTileSymbolScale, QFont::DemiBold, color);
    } else {
        platform::SystemSymbols::paint(painter, square, systemName, size * kGlyphScale, QFont::Medium, color);
    }
    painter.restore();
}

void SettingsIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_systemName, m_color, m_size, m_style);
}

} // namespace quillmere
