/*
 * Makes a FittedLabel with the given font, colour, shrink limit and line count, aligned left and
 * top.
 */
#include "settings/home/HomeCardText.h"

#include "components/FittedLabel.h"

namespace quillmere::homepage {

FittedLabel *fittedText(const QFont &font, const QColor &color, qreal minimumScale, int lines)
{
    auto *label = new FittedLabel;
    label->setTextFont(font);
    label->setColor(color);
    label->setMinimumScale(minimumScale);
    label->setMaximumLines(lines);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Ignored width lets the column decide; only multi-line labels ask for height-for-width.
    policy.setHeightForWidth(lines > 1);
    label->setSizePolicy(policy);
    return label;
}

} // namespace quillmere::homepage
