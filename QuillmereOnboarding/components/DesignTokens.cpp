/*
 * Builds the application's fixed colours, fonts, palette and easing curves. Colour tokens go
 * through opaqueColor or whiteWithOpacity and font tokens through systemFont and fontInFamily,
 * each kept in a function-local static that later calls return unchanged. fontInFamily checks the
 * text family once per family name through a locked cache and falls back to the default family.
 * applicationPalette and the easing curves are built fresh on every call.
 */
#include "components/DesignTokens.h"

#include <QFontDatabase>
#include <QHash>

#include <atomic>
#include <mutex>

namespace quillmere::tokens {

QColor opaqueColor(int red, int green, int blue)
{
    // QColor keeps 16-bit channels; n * 257 is exactly n/255 of the full range.
    return QColor::fromRgb(red, green, blue);
}

QColor whiteWithOpacity(qreal opacity)
{
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, float(opacity));
}

QFont systemFont(qreal points, QFont::Weight weight)
{
    // Every style uses the one text family; only size and weight differ between them.
    return fontInFamily(QString::fromLatin1(kTextFamily), points, weight);
}

namespace {

// Asking the font database goes to fontconfig each time; a family's presence is asked
// for every font made, so it is asked once per family.
bool familyInstalled(const QString &family)
{
    // The mutex serialises lookups and inserts on the one static hash; a family found missing is
    // stored as false too, so each name reaches the font database once.
    static std::mutex mutex;
    static QHash<QString, bool> known;
    const std::lock_guard lock(mutex);
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
    const bool installed = QFontDatabase::hasFamily(family);
    known.insert(family, installed);
    return installed;
}

} // namespace

QFont fontInFamily(const QString &family, qreal points, QFont::Weight weight)
{
    QFont font; // the platform's default family
    if (familyInstalled(family)) {
        font.setFamily(family);
    } else {
        // One flag serves all families: the first missing family logs a warning, and later missing
        // ones, even under other names, log nothing.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            qWarning("Font family \"%s\" is not installed; text uses the default family \"%s\".",
                     qUtf8Printable(family), qUtf8Printable(font.family()));
    }
    // Points here are pixels at 96 dpi, turned into Qt points at 72 per inch: 12.5 becomes 9.375
    // pt, which renders 12.5 px tall at 96 dpi.
    font.setPointSizeF(points * 72.0 / 96.0);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont monospacedFont(qreal points, QFont::Weight weight)
{
    // The fixed font's family is often a fontconfig alias ("monospace") that the font
    // database does not list, so it is taken as the desktop resolves it.
    // Resolved once: asking the desktop's font configuration is slow.
    static const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font = fixed;
    font.setPointSizeF(points * 72.0 / 96.0);
    font.setWeight(weight);
    // The style hint steers font matching toward fixed-pitch faces if the resolved family has to
    // be substituted.
    font.setStyleHint(QFont::Monospace);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QColor withOpacity(const QColor &color, qreal opacity)
{
    QColor result = color;
    // Multiplies rather than replaces: a colour already at alpha 0.5 taken at 0.9 ends at 0.45.
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

// Each expansion defines a token accessor whose colour is built on the first call and returned by
// reference afterwards, so callers may keep the reference.
#define QUILLMERE_OPAQUE_TOKEN(name, r, g, b)                                                                          \
    const QColor &name()                                                                                               \
    {                                                                                                                  \
        static const QColor value = opaqueColor(r, g, b);                                                              \
        return value;                                                                                                  \
    }

QUILLMERE_OPAQUE_TOKEN(appBackground, 12, 12, 14)
QUILLMERE_OPAQUE_TOKEN(surface, 22, 22, 26)
QUILLMERE_OPAQUE_TOKEN(surfaceRaised, 28, 28, 33)
QUILLMERE_OPAQUE_TOKEN(controlBorder, 46, 46, 54)
QUILLMERE_OPAQUE_TOKEN(textPrimary, 245, 245, 247)
QUILLMERE_OPAQUE_TOKEN(textSecondary, 184, 184, 189)
QUILLMERE_OPAQUE_TOKEN(textTertiary, 150, 150, 156)
QUILLMERE_OPAQUE_TOKEN(successGreen, 120, 219, 140)
QUILLMERE_OPAQUE_TOKEN(warningAmber, 230, 191, 77)
QUILLMERE_OPAQUE_TOKEN(accentBlue, 133, 158, 199)
QUILLMERE_OPAQUE_TOKEN(accentTan, 199, 158, 122)
QUILLMERE_OPAQUE_TOKEN(cardFill, 23, 23, 25)
QUILLMERE_OPAQUE_TOKEN(cardFillHover, 32, 32, 34)
QUILLMERE_OPAQUE_TOKEN(subtleFill, 29, 29, 31)
QUILLMERE_OPAQUE_TOKEN(divider, 41, 41, 44)
QUILLMERE_OPAQUE_TOKEN(strongFill, 48, 48, 52)
// The platform's standard orange in its dark appearance.
QUILLMERE_OPAQUE_TOKEN(systemOrange, 255, 159, 10)
// The platform's standard accent (blue) in its dark appearance.
QUILLMERE_OPAQUE_TOKEN(systemBlue, 10, 132, 255)

#undef QUILLMERE_OPAQUE_TOKEN

const QColor &hairline()
{
    // Translucent white, so the hairline lightens whatever surface lies under it.
    static const QColor value = whiteWithOpacity(0.12);
    return value;
}

const QColor &hairlineFaint()
{
    static const QColor value = whiteWithOpacity(0.08);
    return value;
}

const QFont &labelMediumFont()
{
    static const QFont value = systemFont(12.5, QFont::Medium);
    return value;
}

const QFont &sectionTitleFont()
{
    static const QFont value = systemFont(12.5, QFont::DemiBold);
    return value;
}

// Same size and weight as sectionTitleFont, kept as a token of its own.
const QFont &rowLabelFont()
{
    static const QFont value = systemFont(12.5, QFont::DemiBold);
    return value;
}

const QFont &rowDetailFont()
{
    static const QFont value = systemFont(11.5, QFont::Normal);
    return value;
}

const QFont &captionStrongFont()
{
    static const QFont value = systemFont(11, QFont::DemiBold);
    return value;
}

const QFont &captionFont()
{
    static const QFont value = systemFont(11, QFont::Normal);
    return value;
}

const QFont &menuFont()
{
    static const QFont value = systemFont(13, QFont::Normal);
    return value;
}

// Active and Inactive get identical colours, so a window losing focus keeps its look; the Disabled
// group sets only the roles below and leaves the rest as a default QPalette has them.
QPalette applicationPalette()
{
    QPalette palette;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, appBackground());
        palette.setColor(group, QPalette::WindowText, textPrimary());
        palette.setColor(group, QPalette::Base, surface());
        palette.setColor(group, QPalette::AlternateBase, surfaceRaised());
        palette.setColor(group, QPalette::Text, textPrimary());
        palette.setColor(group, QPalette::PlaceholderText, textTertiary());
        palette.setColor(group, QPalette::Button, surfaceRaised());
        palette.setColor(group, QPalette::ButtonText, textPrimary());
        palette.setColor(group, QPalette::BrightText, textPrimary());
        palette.setColor(group, QPalette::ToolTipBase, surfaceRaised());
        palette.setColor(group, QPalette::ToolTipText, textPrimary());
        palette.setColor(group, QPalette::Highlight, accentBlue());
        palette.setColor(group, QPalette::HighlightedText, appBackground());
        palette.setColor(group, QPalette::Link, accentBlue());
        palette.setColor(group, QPalette::Light, strongFill());
        palette.setColor(group, QPalette::Midlight, controlBorder());
        palette.setColor(group, QPalette::Mid, divider());
        palette.setColor(group, QPalette::Dark, cardFill());
        palette.setColor(group, QPalette::Shadow, appBackground());
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, appBackground());
    palette.setColor(QPalette::Disabled, QPalette::Base, surface());
    palette.setColor(QPalette::Disabled, QPalette::Button, surfaceRaised());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::Text, textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, textTertiary());
    // Disabled selections drop the accent for the border grey and tertiary text.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, controlBorder());
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, textTertiary());
    return palette;
}

QEasingCurve easeInOut()
{
    // The spline's start at (0,0) is implicit; only the two control points and the end point (1,1)
    // are added.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace quillmere::tokens
