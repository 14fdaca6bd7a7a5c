/*
 * Builds the sheet header: a title over a subtitle whose wording depends on uploadAvailable. One
 * wording says the report can be sent, and the other that it can only be saved locally.
 */
#include "transcripts/FeedbackComposerHeader.h"

#include "components/DesignTokens.h"
#include "components/TokenLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

FeedbackComposerHeader::FeedbackComposerHeader(bool uploadAvailable, QWidget *parent)
    : QWidget(parent)
{
    auto *header = new QVBoxLayout(this);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    header->addWidget(makeTokenLabel(QStringLiteral("Submit Feedback"), tokens::systemFont(16, QFont::DemiBold),
                                     tokens::textPrimary(), this));
    QLabel *subtitle = makeTokenLabel(
        uploadAvailable
            ? QStringLiteral("Review the transcript and send the exact output Quillmere should have produced.")
            : QStringLiteral("Review the transcript and save a local feedback copy."),
        tokens::rowDetailFont(), tokens::textSecondary(), this);
    // The object name lets the subtitle be found by name, for example with findChild.
    subtitle->setObjectName(QStringLiteral("subtitle"));
    header->addWidget(subtitle);
}

} // namespace quillmere
