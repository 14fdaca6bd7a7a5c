#pragma once

#include <QString>

namespace quillmere::text {

// The runtime may write texts of any length (megabytes) into a file, and every text shown
// is laid out on the GUI thread: what is shown is cut at these lengths (UTF-16 units),
// with "\u2026" after a cut. A label is one line (or two); a text may run over many.
inline constexpr qsizetype kShownLabelMaxLength = 512;
inline constexpr qsizetype kShownTextMaxLength = 20'000;

// `text` as shown: whole within `maxLength`, else cut to `maxLength` units with the
// ellipsis last, never inside a surrogate pair.
QString cappedForDisplay(QString text, qsizetype maxLength);

} // namespace quillmere::text
