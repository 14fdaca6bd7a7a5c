#include "components/ApplicationLook.h"

#include "components/DesignTokens.h"

#include <QApplication>
#include <QMenu>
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
    // Menus are built by Qt and would take the desktop's family: every menu of the
    // application (device, keep-ready, row menus) is drawn in the text family.
    QApplication::setFont(tokens::menuFont(), QMenu::staticMetaObject.className());
}

} // namespace quillmere
