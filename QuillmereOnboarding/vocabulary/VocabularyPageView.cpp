#include "vocabulary/VocabularyPageView.h"

#include "components/ScreenPlaceholder.h"

namespace quillmere {

VocabularyPageView::VocabularyPageView(QWidget *parent)
    : QWidget(parent)
{
    fillWithPlaceholderTitle(this, QStringLiteral("Vocabulary"));
}

} // namespace quillmere
