#pragma once

#include <QColor>
#include <QFont>

namespace quillmere {

class FittedLabel;

namespace homepage {

// One of the page's texts that keeps to its lines: it shrinks to `minimumScale`, then is
// cut at the tail. It takes the width its column gives and never widens the page.
FittedLabel *fittedText(const QFont &font, const QColor &color, qreal minimumScale, int lines = 1);

} // namespace homepage
} // namespace quillmere
