/*
 * Fills a screen with one title label in a vertical layout.
 */
#include "components/ScreenPlaceholder.h"

#include "components/DesignTokens.h"
#include "components/TokenLabel.h"

#include <QVBoxLayout>

namespace quillmere {

void fillWithPlaceholderTitle(QWidget *screen, const QString &title)
{
    QLabel *label = makeTokenLabel(title, tokens::sectionTitleFont(), tokens::textPrimary(), screen);
    label->setAlignment(Qt::AlignCenter);
    // The layout gives the label the whole screen, and the alignment centres the text within it.
    auto *layout = new QVBoxLayout(screen);
    layout->addWidget(label);
}

} // namespace quillmere
