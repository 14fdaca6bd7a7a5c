/*
 * Three painted controls for the feedback composer's form: a filled rounded box with a hairline, a
 * pill with an optional symbol before a one-line text, and a format-bar button with a symbol and a
 * title. Each one paints itself in paintEvent with antialiasing, using opacities of white that are
 * either passed in at construction or fixed in the code. The two clickable controls take their
 * pressed, hovered and focused state from ClickableSurface. Each sizeHint width is the sum of the
 * same paddings the painting uses. A Capsule gets its width only after setContent.
 */
#include "transcripts/TranscriptFeedbackComposerParts.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmere::feedbackcomposer {

TextBox::TextBox(qreal fillOpacity, QWidget *parent)
    : QWidget(parent)
    , m_fillOpacity(fillOpacity)
{
}

void TextBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 0.4 inset keeps the 0.8-wide stroke, which is centred on the path, inside the widget, so
    // its outer half is not clipped at the edges.
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 10);
    p.fillPath(shape, tokens::whiteWithOpacity(m_fillOpacity));
    p.strokePath(shape, QPen(tokens::whiteWithOpacity(0.12), 0.8));
}

Capsule::Capsule(int height, qreal fontSize, qreal fillOpacity, qreal strokeOpacity, QColor textColor, QWidget *parent)
    : ClickableSurface(parent)
    , m_height(height)
    , m_font(tokens::systemFont(fontSize, QFont::DemiBold))
    , m_fillOpacity(fillOpacity)
    , m_strokeOpacity(strokeOpacity)
    , m_textColor(textColor)
{
    // A fixed policy means layouts give the capsule exactly its sizeHint, so its width follows its
    // content.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Capsule::setContent(const QString &symbol, const QString &text)
{
    m_symbol = symbol;
    setText(text);
    setAccessibleName(text);
    // sizeHint depends on the text and the symbol, so the layout must ask for it again, or the
    // capsule keeps its old width.
    updateGeometry();
    update();
}

QSize Capsule::sizeHint() const
{
    const int textWidth = QFontMetrics(m_font).horizontalAdvance(text());
    // The symbol takes the glyph side at 9.5 points, rounded up, plus the 4-pixel gap that
    // paintEvent leaves before the text. With no symbol it takes nothing: a text 40 wide gives 8 +
    // 40 + 8 = 56.
    const int symbolWidth = m_symbol.isEmpty() ? 0 : int(std::ceil(platform::SystemSymbols::glyphSide(9.5))) + 4;
    return QSize(16 + symbolWidth + textWidth, m_height);
}

void Capsule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-wide pen on whole pixels, inside the bounds.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(tokens::whiteWithOpacity(m_strokeOpacity), 1));
    // Pressing doubles only the fill opacity, for example 0.06 to 0.12. The stroke stays the same.
    p.setBrush(tokens::whiteWithOpacity(isPressed() ? m_fillOpacity * 2 : m_fillOpacity));
    // A radius of half the height makes both ends full semicircles.
    p.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    qreal x = 8;
    if (!m_symbol.isEmpty()) {
        const qreal side = platform::SystemSymbols::glyphSide(9.5);
        platform::SystemSymbols::paint(p, QRectF(x, (height() - side) / 2, side, side), m_symbol, 9.5, QFont::DemiBold,
                                       m_textColor);
        x += side + 4;
    }
    p.setFont(m_font);
    p.setPen(m_textColor);
    // The text box ends 8 pixels before the right edge, the same right padding that sizeHint
    // counts.
    p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (interaction().focused)
        buttonstyles::focusRing(p, QRectF(rect()), height() / 2.0);
}

FormatButton::FormatButton(const QString &symbol, const QString &title, const QString &tooltip, QWidget *parent)
    : ClickableSurface(parent)
    , m_symbol(symbol)
    , m_font(tokens::systemFont(10.5, QFont::DemiBold))
{
    setText(title);
    setToolTip(tooltip);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click must not take the caret away from the editor.
    setFocusPolicy(Qt::NoFocus);
}

QSize FormatButton::sizeHint() const
{
    const int side = int(std::ceil(platform::SystemSymbols::glyphSide(10.5)));
    // The width is 10 of padding, the glyph, a 5 gap, the title and 10 of padding. The height is
    // always 26.
    return QSize(10 + side + 5 + QFontMetrics(m_font).horizontalAdvance(text()) + 10, 26);
}

void FormatButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7);
    // Pressed is tested before hovered, so a pressed button under the mouse shows 0.11. Otherwise
    // the fill is 0.08 when hovered and 0.055 when idle.
    p.fillPath(shape, tokens::whiteWithOpacity(isPressed() ? 0.11 : isHovered() ? 0.08 : 0.055));
    p.strokePath(shape, QPen(tokens::whiteWithOpacity(0.11), 1));
    const QColor ink = tokens::withOpacity(tokens::textPrimary(), 0.9);
    const qreal side = platform::SystemSymbols::glyphSide(10.5);
    platform::SystemSymbols::paint(p, QRectF(10, (height() - side) / 2, side, side), m_symbol, 10.5, QFont::DemiBold,
                                   ink);
    p.setFont(m_font);
    p.setPen(ink);
    p.drawText(QRectF(10 + side + 5, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace quillmere::feedbackcomposer
