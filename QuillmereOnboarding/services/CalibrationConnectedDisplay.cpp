/*
 * Turns the platform's screen list into the displays the calibration runtime is told about. Each
 * screen gets an identifier hashed from its name. Its top-left, y-down geometry is re-expressed
 * from the primary screen's bottom-left corner with y growing upward, and rounded outward to whole
 * points. An environment variable can swap the real screens for a fixed fake layout, and a
 * separate sort puts any list in display order.
 */
#include "services/CalibrationConnectedDisplay.h"

#include <QCollator>
#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quillmere {

QDebug operator<<(QDebug debug, const CalibrationConnectedDisplay &display)
{
    // The saver restores the stream's spacing after nospace, so later output to the same stream is
    // unaffected.
    QDebugStateSaver saver(debug);
    debug.nospace() << "CalibrationConnectedDisplay(" << display.displayID << ", " << display.displayName << ", "
                    << display.originX << ", " << display.originY << ", " << display.widthPx << "x" << display.heightPx
                    << (display.isPrimary ? ", primary)" : ")");
    return debug;
}

std::uint32_t fnv1a32(const QString &text)
{
    std::uint32_t hash = 2166136261u;
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        // Each byte is XORed in before the multiply, the order that makes this FNV-1a; the
        // multiply wraps modulo 2^32 on the unsigned type.
        hash ^= std::uint32_t(static_cast<unsigned char>(byte));
        hash *= 16777619u;
    }
    return hash;
}

QString displayIDForScreen(const QString &screenName, qsizetype position)
{
    // Hashing the name keeps an identifier across launches and reorderings; the position is only a
    // fallback, so an unnamed screen's identifier changes when the list order does.
    const QString key = screenName.isEmpty() ? QString::number(position) : screenName;
    return QString::number(fnv1a32(key));
}

QList<CalibrationConnectedDisplay> calibrationDisplaysFromScreens(const QList<platform::ScreenDescription> &screens)
{
    QList<CalibrationConnectedDisplay> displays;
    if (screens.isEmpty())
        return displays;

    const auto primary = std::find_if(screens.cbegin(), screens.cend(),
                                      [](const platform::ScreenDescription &s) { return s.isPrimary; });
    // Falls back to the first screen when none is marked primary; the list is non-empty here.
    const QRectF reference = (primary != screens.cend() ? *primary : screens.first()).geometry;
    // The flipped axis runs from the primary screen's bottom edge upward.
    const double baseline = reference.y() + reference.height();

    displays.reserve(screens.size());
    for (qsizetype position = 0; position < screens.size(); ++position) {
        const platform::ScreenDescription &screen = screens.at(position);
        const QRectF &g = screen.geometry;
        const double left = g.x() - reference.x();
        // Example: a primary at (0, 0, 1440×900) gives baseline 900; a screen at (1440, -200,
        // 1920×1080) gets bottom 900 - 880 = 20, so it sits 20 points above the primary's bottom
        // edge.
        const double bottom = baseline - (g.y() + g.height());
        // Rounding outward: a left of 10.5 with width 100.2 gives x0 10 and x1 111, so the width
        // becomes 101 and the rectangle still covers the screen.
        const double x0 = std::floor(left);
        const double y0 = std::floor(bottom);
        const double x1 = std::ceil(left + g.width());
        const double y1 = std::ceil(bottom + g.height());

        CalibrationConnectedDisplay display;
        display.displayID = displayIDForScreen(screen.name, position);
        display.displayName = screen.localizedName;
        display.originX = int(x0);
        display.originY = int(y0);
        display.widthPx = int(x1 - x0);
        display.heightPx = int(y1 - y0);
        display.isPrimary = screen.isPrimary;
        displays.append(display);
    }
    return displays;
}

std::optional<QList<CalibrationConnectedDisplay>> previewLayoutOverride()
{
    const QString layout = qEnvironmentVariable("QUILLMERE_PREVIEW_LAYOUT");
    const CalibrationConnectedDisplay main{
        QStringLiteral("preview-main"), QStringLiteral("Built-in Retina Display"), 0, 0, 1470, 956, true};
    // These coordinates are already in bottom-left form: the second display starts at x 1470, the
    // main display's right edge.
    if (layout == QLatin1String("two-side-by-side")) {
        return QList<CalibrationConnectedDisplay>{
            main,
            {QStringLiteral("preview-external"), QStringLiteral("LG UltraFine"), 1470, 84, 2560, 1440, false},
        };
    }
    // An originY of 956 equals the main display's height, so this display sits directly above it,
    // shifted 220 points left.
    if (layout == QLatin1String("two-stacked")) {
        return QList<CalibrationConnectedDisplay>{
            main,
            {QStringLiteral("preview-external"), QStringLiteral("Studio Display"), -220, 956, 2560, 1440, false},
        };
    }
    return std::nullopt;
}

QList<CalibrationConnectedDisplay> connectedCalibrationDisplays()
{
    if (auto fake = previewLayoutOverride())
        return *std::move(fake);
    return calibrationDisplaysFromScreens(platform::ScreenSource::system().screens());
}

void sortConnectedDisplays(QList<CalibrationConnectedDisplay> &displays)
{
    if (displays.size() < 2)
        return;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(displays.begin(), displays.end(),
                     [&collator](const CalibrationConnectedDisplay &a, const CalibrationConnectedDisplay &b) {
                         // When only one of the pair is primary it sorts first; the stable sort
                         // keeps the input order for displays equal on every key.
                         if (a.isPrimary != b.isPrimary)
                             return a.isPrimary;
                         if (a.originX != b.originX)
                             return a.originX < b.originX;
                         if (a.originY != b.originY)
                             return a.originY < b.originY;
                         return collator.compare(a.displayName, b.displayName) < 0;
                     });
}

} // namespace quillmere
