#include "components/ApplicationLook.h"

#include "components/DesignTokens.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>

namespace quillmere {

void applyApplicationLook()
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const QPalette palette = tokens::applicationPalette();
    QApplication::setPalette(palette);
    // Tooltips keep a palette of their own, taken from the desktop theme.
    QToolTip::setPalette(palette);
}

} // namespace quillmere
