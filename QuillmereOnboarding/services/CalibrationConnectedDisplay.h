#pragma once

#include "platform/Screens.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

class QDebug;

namespace quillmere {

// One connected display as the runtime sees it. The frame is in points with the
// origin at the primary screen's bottom-left corner and y growing upward, made
// integral (the smallest whole-number rectangle that contains the screen).
// `widthPx`/`heightPx` carry points despite their names: the runtime expects that.
struct CalibrationConnectedDisplay {
    QString displayID;
    QString displayName;
    int originX = 0;
    int originY = 0;
    int widthPx = 0;
    int heightPx = 0;
    bool isPrimary = false;

    friend bool operator==(const CalibrationConnectedDisplay &, const CalibrationConnectedDisplay &) = default;
};

QDebug operator<<(QDebug debug, const CalibrationConnectedDisplay &display);

// The 32-bit FNV-1a hash of the UTF-8 bytes of `text`.
std::uint32_t fnv1a32(const QString &text);

// A screen's display number: the FNV-1a hash of its output name, written in decimal.
// An unnamed screen is hashed by its position in the screen list instead.
QString displayIDForScreen(const QString &screenName, qsizetype position);

// The displays for a list of screens, in the list's order, converted to the
// bottom-left coordinates of the screen marked primary (the first one when none is).
QList<CalibrationConnectedDisplay> calibrationDisplaysFromScreens(const QList<platform::ScreenDescription> &screens);

// The fake layout named by QUILLMERE_PREVIEW_LAYOUT (read at every call), if any.
std::optional<QList<CalibrationConnectedDisplay>> previewLayoutOverride();

// The fake layout when one is asked for, else the screens of the platform layer.
QList<CalibrationConnectedDisplay> connectedCalibrationDisplays();

// Display order, in place and stable: the primary display first, then ascending
// originX, then ascending originY, then displayName by the current locale's
// case-insensitive collation.
void sortConnectedDisplays(QList<CalibrationConnectedDisplay> &displays);

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::CalibrationConnectedDisplay)
