#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>

// The application's one fixed dark palette and its text styles. Every screen reads
// these by name; none of them follows the desktop's light or dark theme. A view that
// needs another shade applies an opacity to a token where it draws (withOpacity).
//
// Each token is built once, on first read (a thread-safe function-local static), and
// shared for the life of the process.
namespace quillmere::tokens {

// Opaque sRGB colours.
const QColor &appBackground(); // #0C0C0E
const QColor &surface();       // #16161A
const QColor &surfaceRaised(); // #1C1C21
const QColor &controlBorder(); // #2E2E36
const QColor &textPrimary();   // #F5F5F7
const QColor &textSecondary(); // #B8B8BD
const QColor &textTertiary();  // #96969C
const QColor &successGreen();  // #78DB8C
const QColor &warningAmber();  // #E6BF4D
const QColor &accentBlue();    // #859EC7
const QColor &accentTan();     // #C79E7A
const QColor &cardFill();      // #171719
const QColor &cardFillHover(); // #202022
const QColor &subtleFill();    // #1D1D1F
const QColor &divider();       // #29292C
const QColor &strongFill();    // #303034
const QColor &systemOrange();  // #FF9F0A, the platform's standard orange (dark appearance)
const QColor &systemBlue();    // #0A84FF, the platform's accent colour (dark appearance)

// Translucent white hairlines.
const QColor &hairline();      // white at 0.12
const QColor &hairlineFaint(); // white at 0.08

// System font styles.
const QFont &labelMediumFont();   // 12.5 pt medium
const QFont &sectionTitleFont();  // 12.5 pt semibold
const QFont &rowLabelFont();      // 12.5 pt semibold
const QFont &rowDetailFont();     // 11.5 pt regular
const QFont &captionStrongFont(); // 11 pt semibold
const QFont &captionFont();       // 11 pt regular
const QFont &menuFont();          // 13 pt regular, the rows of a menu

// The three construction rules, for the few controls that build a colour or font in
// place. Points are device-independent pixels: a font of 12.5 pt is 12.5 px tall at the
// standard 96 dpi and scales with the desktop's font resolution like every other text.
QColor opaqueColor(int red, int green, int blue);
QColor whiteWithOpacity(qreal opacity);
QFont systemFont(qreal points, QFont::Weight weight);

// The text family every style is drawn in: Inter, which has true medium and semibold
// faces (the desktop's default family usually has neither).
inline constexpr const char *kTextFamily = "Inter";

// systemFont in `family`; when no installed font has that family, the desktop's default
// family instead, with one warning logged for the process.
QFont fontInFamily(const QString &family, qreal points, QFont::Weight weight);
// The "monospaced design" of the system font: the desktop's fixed-pitch family.
QFont monospacedFont(qreal points, QFont::Weight weight = QFont::Normal);

// `color` with its opacity multiplied by `opacity` (a token "at opacity x").
QColor withOpacity(const QColor &color, qreal opacity);

// A widget palette drawn from the tokens, so that stock widgets (menus, text fields,
// scroll bars) stay dark on a light desktop too.
QPalette applicationPalette();

// Spacing, in points.
// The left and right margin of a row on a settings card.
inline constexpr int kCardRowInset = 12;
// The left and right margin of a sheet's form and of its button bar.
inline constexpr int kSheetInset = 16;
// Where a text starts inside the box drawn around it (the feedback sheet's transcript and
// expected output): from the left and right, then from the top and bottom.
inline constexpr int kTextBoxInset = 12;
inline constexpr int kTextBoxVerticalInset = 10;
// The top and bottom margin of a card row as tall as its content.
inline constexpr int kCardRowVerticalInset = 8;
// The top and bottom margin of a card row held to a minimum height.
inline constexpr int kCardRowTightVerticalInset = 7;

// The standard ease-in-out timing curve (cubic Bézier 0.42, 0, 0.58, 1).
QEasingCurve easeInOut();
// The standard ease-out timing curve (cubic Bézier 0, 0, 0.58, 1).
QEasingCurve easeOut();

} // namespace quillmere::tokens
