#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace quillmere {

// The looks of the application's buttons and cards. The painters draw; the widgets in
// PrimaryButton.h, OutlinedButton.h and SettingsCardSurface.h handle input and call
// them. A custom-drawn control may call a painter directly.
namespace buttonstyles {

// Interaction state of a plain button around a styled label. Pressing dims the whole
// label like a plain button does; hovering lightens it a little.
struct Interaction {
    bool hovered = false;
    bool pressed = false;
    bool focused = false; // keyboard focus: a ring around the label
};

inline constexpr qreal kPrimaryHeight = 32;
inline constexpr qreal kPrimaryFontPoints = 13;
inline constexpr qreal kOutlinedHeight = 30;
inline constexpr qreal kOutlinedFontPoints = 12;
inline constexpr qreal kOutlinedPadding = 14;
inline constexpr qreal kButtonCornerRadius = 6;
inline constexpr qreal kOutlinedStrokeWidth = 1;
inline constexpr qreal kCardCornerRadius = 8;
inline constexpr qreal kCardFillOpacity = 0.38;
inline constexpr qreal kCardStrokeOpacity = 0.58;
inline constexpr qreal kCardStrokeWidth = 0.8;
inline constexpr qreal kIconSpacing = 6;
inline constexpr qreal kPressedOpacity = 0.7;

QFont primaryFont();
QFont outlinedFont();

// The colours of a primary label: near-black on near-white when enabled, grey on dark
// grey when not. Always swapped together.
QColor primaryForeground(bool enabled);
QColor primaryBackground(bool enabled);
// The outlined label's text: textPrimary in every state.
QColor outlinedForeground();

// Width of a label's content (optional icon, then text) in `font`.
qreal contentWidth(const QFont &font, const QString &text, const QIcon &icon, qreal iconSize);

// A filled light label in `rect` (its height is the caller's, normally 32).
void primaryButtonLabel(QPainter &painter, const QRectF &rect, const QString &text, const QIcon &icon, bool enabled,
                        Interaction interaction);
// A transparent label with a 1 pt border; the text is textPrimary whatever the state.
void outlinedButtonLabel(QPainter &painter, const QRectF &rect, const QString &text, const QIcon &icon,
                         Interaction interaction);
// The card's fill, behind its content, and its colour.
void settingsCardSurfaceBackground(QPainter &painter, const QRectF &rect);
QColor settingsCardSurfaceFill();
// The card's stroke, over its content; only the half inside `rect` shows.
void settingsCardSurfaceStroke(QPainter &painter, const QRectF &rect);

// A focus ring hugging a rounded rectangle of `radius` around `rect`.
void focusRing(QPainter &painter, const QRectF &rect, qreal radius);

} // namespace buttonstyles
} // namespace quillmere
