#pragma once

#include <QString>

namespace quillmere {

// A camera or microphone name comes from the configuration or the system and may be
// any length; the pages show at most this many characters of it (then an ellipsis), so
// a huge name cannot make a page lay out or grow without bound.
inline constexpr qsizetype kMaxShownDeviceNameLength = 120;

// `name` as a page shows it: whole up to the limit, else cut at a character boundary
// with "…" appended. The full name is still what is stored and compared.
QString shownDeviceName(const QString &name);

} // namespace quillmere
