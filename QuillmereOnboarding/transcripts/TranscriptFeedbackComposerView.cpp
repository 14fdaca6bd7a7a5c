/*
 * A window-modal dialog places a scrollable form above a divider and a button bar. It keeps its
 * own copy of the corrected text and its selection. Changes from the editor, the format bar, the
 * notes and the options card go through pushDraft, which hands the whole draft to the
 * TranscriptFeedbackReport. Most of them also go through refresh, which sizes the editor and
 * copies the report's submit and error state to the buttons and the error label. The dialog
 * creates the report without a parent and hands it over to release when the dialog is destroyed.
 */
#include "transcripts/TranscriptFeedbackComposerView.h"

#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/Sheet.h"
#include "components/TokenLabel.h"
#include "transcripts/ExpectedOutputBlock.h"
#include "transcripts/FeedbackButtonBar.h"
#include "transcripts/FeedbackComposerHeader.h"
#include "transcripts/FeedbackFormatBar.h"
#include "transcripts/FeedbackNotesBlock.h"
#include "transcripts/FeedbackOptionsCard.h"
#include "transcripts/FormattingFeedbackTextView.h"
#include "transcripts/TranscriptContextLine.h"
#include "transcripts/TranscriptFeedbackReport.h"
#include "transcripts/TranscriptTextBlock.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// This matches the 8px width in the scroll bar's style sheet. buildForm takes it off the form's
// right margin.
constexpr int kScrollBarWidth = 8;

// The platform's standard red (dark appearance).
QColor errorRed()
{
    return tokens::withOpacity(tokens::opaqueColor(255, 69, 58), 0.92);
}

} // namespace

TranscriptFeedbackComposerView::TranscriptFeedbackComposerView(const TranscriptHistoryEntry &entry,
                                                               TranscriptAudioPlayer *audioPlayer,
                                                               MadeOnFirstUse<VocabularyManager> vocabularyManager,
                                                               QWidget *page,
                                                               TranscriptFeedbackUploadSettings uploadSettings)
    : QDialog(page)
    , m_report(new TranscriptFeedbackReport(entry, std::move(vocabularyManager), std::move(uploadSettings)))
{
    setObjectName(QStringLiteral("feedbackComposer"));
    setWindowTitle(QStringLiteral("Submit Feedback"));
    setFixedSize(kSheetSize);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_StyledBackground, false);
    // This must come before buildForm, which hands m_correctedText to the editor as its starting
    // text.
    m_correctedText = m_report->draft().correctedText;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("composerForm"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The form takes the viewport's width, and the horizontal bar is off, so wide content has to
    // wrap instead of scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No Tab stop of its own: Tab goes from control to control, and the keys a control
    // leaves unused still scroll the form.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A thin bar over the dark form, not the desktop's light one.
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // buildForm sets m_expected, m_notes, m_options and m_error, which pushDraft and refresh read,
    // so it must run before any of the connections below can fire.
    m_scroll->setWidget(buildForm(entry, audioPlayer));
    m_scroll->widget()->setAutoFillBackground(false);
    // Opened with the mouse, the sheet has the focus on the form itself, so the first Tab
    // rings the first control and Shift+Tab the last (from the keyboard, sheet::open gives
    // the first control the focus).
    m_scroll->widget()->setFocus(Qt::OtherFocusReason);
    column->addWidget(m_scroll, 1);
    column->addWidget(new Divider(this));
    // refresh reads m_buttons, so the bar has to exist before the first refresh call below.
    m_buttons = new FeedbackButtonBar(this);
    column->addWidget(m_buttons);
    connect(m_buttons, &FeedbackButtonBar::cancelRequested, this, &QDialog::reject);
    connect(m_buttons, &FeedbackButtonBar::saveLocalCopyRequested, this, [this] {
        // The draft is pushed first, so the report saves exactly what the fields hold at the
        // moment of the click.
        pushDraft();
        m_report->saveLocalCopy();
    });
    connect(m_buttons, &FeedbackButtonBar::submitRequested, this, [this] {
        pushDraft();
        m_report->submitReport();
    });

    connect(m_report, &TranscriptFeedbackReport::closeRequested, this, &QDialog::accept);
    // Both signals only mean that the report's state changed, and refresh reads all of it again.
    connect(m_report, &TranscriptFeedbackReport::submittingChanged, this, &TranscriptFeedbackComposerView::refresh);
    connect(m_report, &TranscriptFeedbackReport::errorMessageChanged, this, &TranscriptFeedbackComposerView::refresh);
    // The first refresh sets the buttons and hides the error label while the report has no
    // message.
    refresh();
}

TranscriptFeedbackComposerView::~TranscriptFeedbackComposerView()
{
    // The report goes on alone while an upload is under way.
    disconnect(m_report, nullptr, this, nullptr);
    m_report->release();
}

TranscriptFeedbackComposerView *
TranscriptFeedbackComposerView::present(const TranscriptHistoryEntry &entry, TranscriptAudioPlayer *audioPlayer,
                                        MadeOnFirstUse<VocabularyManager> vocabularyManager, QWidget *page,
                                        TranscriptFeedbackUploadSettings uploadSettings)
{
    auto *composer = new TranscriptFeedbackComposerView(entry, audioPlayer, std::move(vocabularyManager), page,
                                                        std::move(uploadSettings));
    // The composer is freed when it closes, so a caller must not use the returned pointer after
    // that.
    composer->setAttribute(Qt::WA_DeleteOnClose);
    sheet::open(composer);
    return composer;
}

QWidget *TranscriptFeedbackComposerView::buildForm(const TranscriptHistoryEntry &entry,
                                                   TranscriptAudioPlayer *audioPlayer)
{
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    // The right margin leaves room for the scroll bar: the column never gets squeezed.
    layout->setContentsMargins(tokens::kSheetInset, 18, tokens::kSheetInset - kScrollBarWidth, 18);
    layout->setSpacing(16);

    layout->addWidget(new FeedbackComposerHeader(m_report->isUploadAvailable()));
    layout->addWidget(new TranscriptContextLine(entry, m_report->isClipAvailable(), audioPlayer));
    layout->addWidget(new TranscriptTextBlock(entry));

    // The editor starts from the report's draft text and from the empty selection {0, 0}.
    m_expected = new ExpectedOutputBlock(m_correctedText, m_correctedSelection);
    FormattingFeedbackTextView *editor = m_expected->editor();
    connect(editor, &FormattingFeedbackTextView::textValueChanged, this,
            &TranscriptFeedbackComposerView::setCorrectedText);
    connect(editor, &FormattingFeedbackTextView::selectedRangeChanged, this,
            [this](TextRange range) { m_correctedSelection = range; });
    // The editor never scrolls itself: the form follows the caret. After the form has
    // taken the editor's new height, which a posted layout request brings.
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { QTimer::singleShot(0, this, &TranscriptFeedbackComposerView::revealCaret); });
    connect(m_expected->formatBar(), &FeedbackFormatBar::formatRequested, this,
            &TranscriptFeedbackComposerView::applyFormat);
    layout->addWidget(m_expected);

    m_notes = new FeedbackNotesBlock;
    connect(m_notes, &FeedbackNotesBlock::textChanged, this, [this] {
        pushDraft();
        refresh();
    });
    layout->addWidget(m_notes);

    // The card starts from the draft's includeAudio flag and from whether the report has a clip at
    // all.
    m_options = new FeedbackOptionsCard(m_report->draft().includeAudio, m_report->isClipAvailable());
    connect(m_options, &FeedbackOptionsCard::optionsChanged, this, &TranscriptFeedbackComposerView::pushDraft);
    layout->addWidget(m_options);

    m_error = makeTokenLabel(QString(), tokens::captionFont(), errorRed());
    m_error->setObjectName(QStringLiteral("errorMessage"));
    layout->addWidget(m_error);
    // The stretch keeps the blocks at the top when the form is shorter than the viewport.
    layout->addStretch(1);
    return form;
}

int TranscriptFeedbackComposerView::editorHeight(const QString &correctedText)
{
    // The static form only forwards to feedbackcomposer::editorHeight, so the sheet and its parts
    // share one measurement.
    return feedbackcomposer::editorHeight(correctedText);
}

bool TranscriptFeedbackComposerView::isSubmitting() const
{
    return m_report->isSubmitting();
}

std::optional<QString> TranscriptFeedbackComposerView::errorMessage() const
{
    return m_report->errorMessage();
}

void TranscriptFeedbackComposerView::setCorrectedText(const QString &text)
{
    // Equal text returns early. This also stops a loop if setText on the editor sends
    // textValueChanged back here.
    if (text == m_correctedText)
        return;
    m_correctedText = text;
    m_expected->editor()->setText(m_correctedText);
    pushDraft();
    refresh();
}

void TranscriptFeedbackComposerView::applyFormat(TranscriptFeedbackFormatAction action)
{
    // The action gets the text and the current selection and returns both changed. The editor then
    // gets the text first and the selection after it, so the range lies within the new text.
    const FormattedText result = applyFormatAction(action, m_correctedText, m_correctedSelection);
    m_correctedText = result.text;
    m_correctedSelection = result.selection;
    FormattingFeedbackTextView *editor = m_expected->editor();
    editor->setText(m_correctedText);
    editor->setSelectedRange(m_correctedSelection);
    // A click leaves the caret in the editor; a button pressed from the keyboard keeps
    // the focus and its ring, and the editor shows the change.
    if (!m_expected->formatBar()->isAncestorOf(focusWidget()))
        editor->setFocus();
    pushDraft();
    refresh();
}

void TranscriptFeedbackComposerView::revealCaret()
{
    // A format button pressed from the keyboard keeps the focus: it stays in view.
    if (m_expected->formatBar()->isAncestorOf(focusWidget()))
        return;
    FormattingFeedbackTextView *editor = m_expected->editor();
    const QRect caret = editor->cursorRect();
    // The caret rectangle is in the editor viewport's coordinates, so it is mapped into the form's
    // coordinates, which ensureVisible scrolls by. A margin of one caret height keeps the whole
    // line in view.
    const QPoint centre = editor->viewport()->mapTo(m_scroll->widget(), caret.center());
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, caret.height());
}

void TranscriptFeedbackComposerView::pushDraft()
{
    // The draft is rebuilt whole on every change: corrected text, notes, includes audio and
    // includes context, in that order.
    m_report->setDraft({m_correctedText, m_notes->text(), m_options->includesAudio(), m_options->includesContext()});
}

void TranscriptFeedbackComposerView::refresh()
{
    // fitText resizes the editor to the text, so the form grows instead of the editor scrolling.
    m_expected->fitText(m_correctedText);
    const bool submitting = m_report->isSubmitting();
    // The bar gets both flags: whether the report would accept a submit, and whether one is under
    // way.
    m_buttons->showState(m_report->canSubmitFeedback(), submitting);
    const std::optional<QString> error = m_report->errorMessage();
    m_error->setText(error.value_or(QString()));
    // With no message the label is hidden, so it takes no room in the form's layout.
    m_error->setVisible(error.has_value());
}

void TranscriptFeedbackComposerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // WA_StyledBackground is off, so this vertical gradient is the whole background. It runs from
    // the hover fill at the top to the card fill at the bottom.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, tokens::withOpacity(tokens::cardFillHover(), 0.98));
    gradient.setColorAt(1, tokens::withOpacity(tokens::cardFill(), 0.99));
    p.fillRect(rect(), gradient);
}

} // namespace quillmere
