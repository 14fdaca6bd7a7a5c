/*
 * Builds a row of four format buttons from a table and turns each click into formatRequested
 * carrying that button's action. The buttons sit at the left, and a trailing stretch takes the
 * spare width.
 */
#include "transcripts/FeedbackFormatBar.h"

#include "transcripts/FeedbackComposerFormatButton.h"

#include <QHBoxLayout>

namespace quillmere {

FeedbackFormatBar::FeedbackFormatBar(QWidget *parent)
    : QWidget(parent)
{
    auto *formatBar = new QHBoxLayout(this);
    formatBar->setContentsMargins(0, 0, 0, 0);
    formatBar->setSpacing(6);
    // Each row gives the symbol name, title, tooltip and action for one button. The rows' order is
    // the buttons' order from left to right.
    const struct {
        const char *symbol;
        const char *title;
        const char *tooltip;
        TranscriptFeedbackFormatAction action;
    } kFormatButtons[] = {
        {"return", "Line break", "Insert a line break", TranscriptFeedbackFormatAction::lineBreak},
        {"paragraphsign", "Paragraph", "Insert a paragraph break", TranscriptFeedbackFormatAction::paragraph},
        {"list.bullet", "Bullets", "Format selected lines as bullets", TranscriptFeedbackFormatAction::bulletList},
        {"list.number", "Numbered", "Format selected lines as a numbered list",
         TranscriptFeedbackFormatAction::numberedList},
    };
    for (const auto &format : kFormatButtons) {
        auto *button = new feedbackcomposer::FormatButton(
            QString::fromLatin1(format.symbol), QString::fromLatin1(format.title), QString::fromLatin1(format.tooltip));
        // The object name is "format " plus the title, for example "format Bullets". Renaming a
        // title therefore renames the button too.
        button->setObjectName(QStringLiteral("format ") + QString::fromLatin1(format.title));
        // The action is copied out of the table so the lambda captures a value and not the loop
        // variable.
        const TranscriptFeedbackFormatAction action = format.action;
        connect(button, &QAbstractButton::clicked, this, [this, action] { emit formatRequested(action); });
        formatBar->addWidget(button);
    }
    formatBar->addStretch(1);
}

} // namespace quillmere
