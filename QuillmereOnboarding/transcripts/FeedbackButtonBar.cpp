/*
 * Lays out the feedback sheet's three buttons and turns each click into its own signal, so the
 * owner acts without reaching the buttons. showState sets which buttons work, from whether the
 * report may be sent and whether one is being sent.
 */
#include "transcripts/FeedbackButtonBar.h"

#include "components/DesignTokens.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"

#include <QHBoxLayout>

namespace quillmere {

FeedbackButtonBar::FeedbackButtonBar(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(tokens::kSheetInset, 12, tokens::kSheetInset, 12);
    row->setSpacing(10);
    m_cancel = new OutlinedButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_saveLocalCopy = new OutlinedButton(QStringLiteral("Save Local Copy"), this);
    m_saveLocalCopy->setObjectName(QStringLiteral("saveLocalCopy"));
    m_submit = new PrimaryButton(QStringLiteral("Submit Feedback"), 28, this);
    m_submit->setObjectName(QStringLiteral("submit"));
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_saveLocalCopy);
    row->addWidget(m_submit);
    // showState never touches Cancel, so it stays clickable during a submission.
    connect(m_cancel, &QAbstractButton::clicked, this, &FeedbackButtonBar::cancelRequested);
    connect(m_saveLocalCopy, &QAbstractButton::clicked, this, &FeedbackButtonBar::saveLocalCopyRequested);
    connect(m_submit, &QAbstractButton::clicked, this, &FeedbackButtonBar::submitRequested);
}

void FeedbackButtonBar::showState(bool canSubmit, bool submitting)
{
    m_saveLocalCopy->setEnabled(!submitting);
    // Submit needs both conditions: canSubmit false or submitting true disables it. Save Local
    // Copy depends only on submitting.
    m_submit->setEnabled(canSubmit && !submitting);
    m_submit->setLabel(submitting ? QStringLiteral("Submitting...") : QStringLiteral("Submit Feedback"));
}

} // namespace quillmere
