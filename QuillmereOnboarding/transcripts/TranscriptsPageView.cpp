#include "transcripts/TranscriptsPageView.h"

#include "components/ScreenPlaceholder.h"

namespace quillmere {

TranscriptsPageView::TranscriptsPageView(QWidget *parent)
    : QWidget(parent)
{
    fillWithPlaceholderTitle(this, QStringLiteral("Transcripts"));
}

} // namespace quillmere
