/*
 * Draws one system symbol into a fixed square whose side is taken once, at construction, from the
 * glyph size at the given point size. Mouse events pass through to what lies under it, and it is
 * kept out of accessibility.
 */
#include "components/SymbolLabel.h"

#include "components/AccessibleValue.h"
#include "platform/SystemSymbols.h"

#include <QPainter>

#include <cmath>

namespace quillmere {

SymbolLabel::SymbolLabel(const QString &symbol, qreal points, QFont::Weight weight, const QColor &color,
                         QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_points(points)
    , m_weight(weight)
    , m_color(color)
{
    // The glyph side is rounded up, so the square never cuts the glyph: a side of 13.2 gives 14.
    const int side = int(std::ceil(platform::SystemSymbols::glyphSide(points)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    platform::SystemSymbols::paint(painter, QRectF(rect()), m_symbol, m_points, m_weight, m_color);
}

} // namespace quillmere
