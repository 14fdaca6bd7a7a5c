/*
 * Builds the read-only view of one transcript entry: a title row with the "Quillmere transcript"
 * label and a disabled "Read only" capsule, then a fixed-width text box holding a read-only
 * plain-text view of the entry's display text. The box never scrolls, so its height is set once
 * from the measured height of that text plus the vertical insets, and the whole transcript always
 * shows.
 */
#include "transcripts/TranscriptTextBlock.h"

#include "components/DesignTokens.h"
#include "components/TokenLabel.h"
#include "transcripts/FeedbackComposerCapsule.h"
#include "transcripts/FeedbackComposerMetrics.h"
#include "transcripts/FeedbackComposerTextBox.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

using namespace feedbackcomposer;

TranscriptTextBlock::TranscriptTextBlock(const TranscriptHistoryEntry &entry, QWidget *parent)
    : QWidget(parent)
{
    auto *transcript = new QVBoxLayout(this);
    transcript->setContentsMargins(0, 0, 0, 0);
    transcript->setSpacing(8);
    auto *transcriptTitle = new QHBoxLayout;
    transcriptTitle->setSpacing(8);
    transcriptTitle->addWidget(
        makeTokenLabel(QStringLiteral("Quillmere transcript"), tokens::rowLabelFont(), tokens::textPrimary()));
    // Disabled and given no focus, the capsule is only a badge: it takes no clicks and the Tab key
    // passes over it.
    auto *readOnly = new Capsule(18, 10.5, 0.04, 0.08, tokens::textTertiary());
    readOnly->setContent(QString(), QStringLiteral("Read only"));
    readOnly->setEnabled(false);
    readOnly->setFocusPolicy(Qt::NoFocus);
    transcriptTitle->addWidget(readOnly);
    transcriptTitle->addStretch(1);
    transcript->addLayout(transcriptTitle);
    auto *transcriptBox = new TextBox(0.045);
    transcriptBox->setFixedWidth(kColumnWidth);
    // A read-only text view rather than a label: it lays out and paints only what shows,
    // which keeps a long transcript cheap to repaint while the user types. The keyboard
    // reaches it too, to select and copy.
    auto *transcriptText = new BoxedPlainText(QMargins(tokens::kTextBoxInset, tokens::kTextBoxVerticalInset,
                                                       tokens::kTextBoxInset, tokens::kTextBoxVerticalInset),
                                              transcriptBox);
    transcriptText->setObjectName(QStringLiteral("transcriptText"));
    transcriptText->setAccessibleName(QStringLiteral("Quillmere transcript"));
    transcriptText->setReadOnly(true);
    transcriptText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The base colour, the viewport's fill and the palette's Base are all made transparent so that
    // only the surrounding TextBox paints a background.
    transcriptText->setBackgroundVisible(false);
    transcriptText->viewport()->setAutoFillBackground(false);
    transcriptText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transcriptText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, a long unbroken run such as a path must still wrap, so it may
    // break inside a word rather than run past the fixed column width.
    transcriptText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // With no document margin, the only insets are the BoxedPlainText margins, which are the same
    // insets added to the height below.
    transcriptText->document()->setDocumentMargin(0);
    transcriptText->setFont(bodyFont());
    QPalette transcriptPalette = transcriptText->palette();
    transcriptPalette.setColor(QPalette::Base, Qt::transparent);
    transcriptPalette.setColor(QPalette::Text, tokens::withOpacity(tokens::textPrimary(), 0.96));
    transcriptText->setPalette(transcriptPalette);
    const QString shown = entryDisplayText(entry);
    transcriptText->setPlainText(shown);
    // An empty transcript is measured as a single space so the box keeps one line's height. The
    // height is rounded up so the last line is not clipped: a measured 41.2 becomes 42, plus twice
    // the vertical inset.
    transcriptBox->setFixedHeight(int(std::ceil(measuredTextHeight(shown.isEmpty() ? QStringLiteral(" ") : shown))) +
                                  2 * tokens::kTextBoxVerticalInset);
    transcript->addWidget(transcriptBox);
}

} // namespace quillmere
