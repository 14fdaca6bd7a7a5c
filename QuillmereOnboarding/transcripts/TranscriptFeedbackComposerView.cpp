#include "transcripts/TranscriptFeedbackComposerView.h"

#include "components/ClickableSurface.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsSwitch.h"
#include "components/StatusDot.h"
#include "components/TokenLabel.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/TextConventions.h"
#include "transcripts/FeedbackComposerCapsule.h"
#include "transcripts/FeedbackComposerFormatButton.h"
#include "transcripts/FeedbackComposerTextBox.h"
#include "transcripts/FormattingFeedbackTextView.h"
#include "transcripts/TranscriptAudioPlayer.h"
#include "transcripts/TranscriptFeedbackReport.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

constexpr int kFormMargin = 16;
constexpr int kScrollBarWidth = 8;
// The column's width: the editor's text width plus its insets left and right.
constexpr int kColumnWidth = TranscriptFeedbackComposerView::kEditorTextWidth + 24;
constexpr qreal kLineSpacing = 1.1;
constexpr int kEditorVerticalInsets = 20;

QFont bodyFont()
{
    return tokens::systemFont(13, QFont::Normal);
}

// The height of a text at the editor's text width in the body font, with the line spacing.
qreal measuredTextHeight(const QString &text)
{
    // Lines are laid out one paragraph at a time and remembered by their text: a
    // keystroke in a long expected output lays out only the paragraph it changed.
    struct Paragraph {
        qreal height = 0;
        int lines = 0;
    };
    static QHash<QString, Paragraph> measured;
    constexpr qsizetype kMaxRemembered = 4096;
    static const QFont font = bodyFont();
    static const QTextOption option = [] {
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return wrapping;
    }();

    qreal height = 0;
    int lines = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString key = line.toString();
        auto found = measured.constFind(key);
        if (found == measured.constEnd()) {
            if (measured.size() >= kMaxRemembered)
                measured.clear();
            QTextLayout layout(key, font);
            layout.setTextOption(option);
            Paragraph paragraph;
            layout.beginLayout();
            for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
                row.setLineWidth(TranscriptFeedbackComposerView::kEditorTextWidth);
                paragraph.height += row.height();
                ++paragraph.lines;
            }
            layout.endLayout();
            found = measured.insert(key, paragraph);
        }
        height += found->height;
        lines += found->lines;
    }
    // The paragraph style's line spacing goes between lines, as the font's leading does.
    return height + kLineSpacing * std::max(0, lines - 1);
}

// The platform's standard red (dark appearance).
QColor errorRed()
{
    return tokens::withOpacity(tokens::opaqueColor(255, 69, 58), 0.92);
}

// The locale's long date without the weekday and with the short month name, the nearest
// to a medium date style that Qt's locales carry ("Mar 4, 2025", "4. März 2025").
QString mediumDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QWidget *fixedColumn(QWidget *widget)
{
    widget->setFixedWidth(kColumnWidth);
    return widget;
}

QLabel *placeholderOver(QWidget *box, const QString &text)
{
    QLabel *label = makeTokenLabel(text, bodyFont(), tokens::textTertiary(), box);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->move(12, 12);
    label->adjustSize();
    return label;
}

} // namespace

using namespace feedbackcomposer;

TranscriptFeedbackComposerView::TranscriptFeedbackComposerView(const TranscriptHistoryEntry &entry,
                                                               TranscriptAudioPlayer *audioPlayer,
                                                               VocabularyManager *vocabularyManager, QWidget *page,
                                                               TranscriptFeedbackUploadSettings uploadSettings)
    : QDialog(page)
    , m_report(new TranscriptFeedbackReport(entry, vocabularyManager, std::move(uploadSettings)))
    , m_audioPlayer(audioPlayer)
{
    setObjectName(QStringLiteral("feedbackComposer"));
    setWindowTitle(QStringLiteral("Submit Feedback"));
    setFixedSize(kSheetSize);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_StyledBackground, false);
    m_correctedText = m_report->draft().correctedText;
    m_uploadAvailable = m_report->isUploadAvailable();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("composerForm"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A thin bar over the dark form, not the desktop's light one.
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    m_scroll->setWidget(buildForm(entry));
    m_scroll->widget()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    column->addWidget(new Divider(this));
    column->addWidget(buildButtonBar());

    connect(m_report, &TranscriptFeedbackReport::closeRequested, this, &QDialog::accept);
    connect(m_report, &TranscriptFeedbackReport::submittingChanged, this, &TranscriptFeedbackComposerView::refresh);
    connect(m_report, &TranscriptFeedbackReport::errorMessageChanged, this, &TranscriptFeedbackComposerView::refresh);
    refresh();
}

TranscriptFeedbackComposerView::~TranscriptFeedbackComposerView()
{
    // The report goes on alone while an upload is under way.
    disconnect(m_report, nullptr, this, nullptr);
    m_report->release();
}

TranscriptFeedbackComposerView *TranscriptFeedbackComposerView::present(const TranscriptHistoryEntry &entry,
                                                                        TranscriptAudioPlayer *audioPlayer,
                                                                        VocabularyManager *vocabularyManager,
                                                                        QWidget *page,
                                                                        TranscriptFeedbackUploadSettings uploadSettings)
{
    auto *sheet =
        new TranscriptFeedbackComposerView(entry, audioPlayer, vocabularyManager, page, std::move(uploadSettings));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QWidget *TranscriptFeedbackComposerView::buildForm(const TranscriptHistoryEntry &entry)
{
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    // The right margin leaves room for the scroll bar: the column never gets squeezed.
    layout->setContentsMargins(kFormMargin, 18, kFormMargin - kScrollBarWidth, 18);
    layout->setSpacing(16);

    layout->addLayout(makeHeader());

    layout->addLayout(makeContextLine(entry));

    layout->addLayout(makeTranscriptBlock(entry));

    layout->addLayout(makeExpectedBlock());

    layout->addLayout(makeNotesBlock());

    layout->addWidget(makeOptionsCard());

    m_error = makeTokenLabel(QString(), tokens::captionFont(), errorRed());
    m_error->setObjectName(QStringLiteral("errorMessage"));
    layout->addWidget(m_error);
    layout->addStretch(1);
    return form;
}

// The title over the subtitle.
QVBoxLayout *TranscriptFeedbackComposerView::makeHeader()
{
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(makeTokenLabel(QStringLiteral("Submit Feedback"), tokens::systemFont(16, QFont::DemiBold),
                                     tokens::textPrimary()));
    m_subtitle = makeTokenLabel(QString(), tokens::rowDetailFont(), tokens::textSecondary());
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    header->addWidget(m_subtitle);
    return header;
}

// Where and when the transcript was typed, with the clip's play chip.
QVBoxLayout *TranscriptFeedbackComposerView::makeContextLine(const TranscriptHistoryEntry &entry)
{
    auto *context = new QVBoxLayout;
    context->setSpacing(4);
    auto *contextRow = new QHBoxLayout;
    contextRow->setSpacing(6);
    contextRow->addWidget(makeTokenLabel(entryAppLabel(entry), tokens::captionStrongFont(), tokens::textSecondary()));
    if (const std::optional<QDateTime> created = entryCreatedDate(entry)) {
        contextRow->addWidget(new StatusDot(tokens::whiteWithOpacity(0.22), QRectF(0.25, 0.25, 3.5, 3.5)));
        const QLocale locale;
        const QDateTime local = created->toLocalTime();
        const QString when = locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(" at ") +
                             locale.toString(local.time(), QLocale::ShortFormat);
        QLabel *date = makeTokenLabel(when, tokens::captionFont(), tokens::textTertiary());
        date->setObjectName(QStringLiteral("capturedAt"));
        contextRow->addWidget(date);
    }
    contextRow->addStretch(1);
    if (m_report->isClipAvailable()) {
        auto *chip = new Capsule(20, 10.5, 0.05, 0.12, tokens::withOpacity(tokens::textPrimary(), 0.92));
        chip->setObjectName(QStringLiteral("clipChip"));
        const double seconds = std::max(double(entry.audio_duration_ms) / 1000.0, 0.1);
        const QString length = QString::asprintf("%.1fs", seconds);
        const auto showPlayback = [this, chip, length, id = entry.id] {
            const bool playing = m_audioPlayer && m_audioPlayer->isPlaying(id);
            chip->setContent(playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
                             playing ? QStringLiteral("Playing") : length);
        };
        showPlayback();
        if (m_audioPlayer) {
            connect(m_audioPlayer, &TranscriptAudioPlayer::playingEntryIDChanged, chip, showPlayback);
            connect(chip, &QAbstractButton::clicked, this, [this, entry] {
                if (m_audioPlayer)
                    m_audioPlayer->togglePlayback(entry);
            });
        }
        contextRow->addWidget(chip);
    }
    context->addLayout(contextRow);
    if (const std::optional<QString> window = entryWindowLabel(entry)) {
        QLabel *windowLabel = makeTokenLabel(QString(), tokens::captionFont(), tokens::textTertiary());
        windowLabel->setObjectName(QStringLiteral("windowLabel"));
        windowLabel->setText(QFontMetrics(tokens::captionFont()).elidedText(*window, Qt::ElideRight, kColumnWidth));
        windowLabel->setToolTip(*window);
        context->addWidget(windowLabel);
    }
    return context;
}

// The transcript as typed, read only.
QVBoxLayout *TranscriptFeedbackComposerView::makeTranscriptBlock(const TranscriptHistoryEntry &entry)
{
    auto *transcript = new QVBoxLayout;
    transcript->setSpacing(8);
    auto *transcriptTitle = new QHBoxLayout;
    transcriptTitle->setSpacing(8);
    transcriptTitle->addWidget(
        makeTokenLabel(QStringLiteral("Quillmere transcript"), tokens::rowLabelFont(), tokens::textPrimary()));
    auto *readOnly = new Capsule(18, 10.5, 0.04, 0.08, tokens::textTertiary());
    readOnly->setContent(QString(), QStringLiteral("Read only"));
    readOnly->setEnabled(false);
    readOnly->setFocusPolicy(Qt::NoFocus);
    transcriptTitle->addWidget(readOnly);
    transcriptTitle->addStretch(1);
    transcript->addLayout(transcriptTitle);
    auto *transcriptBox = fixedColumn(new TextBox(0.045));
    auto *transcriptBoxLayout = new QVBoxLayout(transcriptBox);
    transcriptBoxLayout->setContentsMargins(12, 10, 12, 10);
    // A read-only text view rather than a label: it lays out and paints only what shows,
    // which keeps a long transcript cheap to repaint while the user types.
    auto *transcriptText = new QPlainTextEdit(transcriptBox);
    transcriptText->setObjectName(QStringLiteral("transcriptText"));
    transcriptText->setReadOnly(true);
    transcriptText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    transcriptText->setFrameShape(QFrame::NoFrame);
    transcriptText->setBackgroundVisible(false);
    transcriptText->viewport()->setAutoFillBackground(false);
    transcriptText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transcriptText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transcriptText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    transcriptText->document()->setDocumentMargin(0);
    transcriptText->setFont(bodyFont());
    QPalette transcriptPalette = transcriptText->palette();
    transcriptPalette.setColor(QPalette::Base, Qt::transparent);
    transcriptPalette.setColor(QPalette::Text, tokens::withOpacity(tokens::textPrimary(), 0.96));
    transcriptText->setPalette(transcriptPalette);
    const QString shown = entryDisplayText(entry);
    transcriptText->setPlainText(shown);
    transcriptBox->setFixedHeight(int(std::ceil(measuredTextHeight(shown.isEmpty() ? QStringLiteral(" ") : shown))) +
                                  kEditorVerticalInsets);
    transcriptBoxLayout->addWidget(transcriptText);
    transcript->addWidget(transcriptBox);
    return transcript;
}

// The editor for the expected output, under its title and format buttons.
QVBoxLayout *TranscriptFeedbackComposerView::makeExpectedBlock()
{
    auto *expected = new QVBoxLayout;
    expected->setSpacing(8);
    auto *expectedTitle = new QHBoxLayout;
    expectedTitle->addWidget(
        makeTokenLabel(QStringLiteral("Expected output"), tokens::rowLabelFont(), tokens::textPrimary()));
    expectedTitle->addStretch(1);
    expectedTitle->addWidget(
        makeTokenLabel(QStringLiteral("Place the cursor for a break, or select lines to make a list."),
                       tokens::captionFont(), tokens::textSecondary()));
    expected->addLayout(expectedTitle);
    expected->addLayout(makeFormatBar());
    m_editorBox = fixedColumn(new TextBox(0.045));
    auto *editorLayout = new QVBoxLayout(m_editorBox);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    m_editor = new FormattingFeedbackTextView(13, kLineSpacing, m_editorBox);
    m_editor->setObjectName(QStringLiteral("expectedOutput"));
    m_editor->setText(m_correctedText);
    m_editor->setSelectedRange(m_correctedSelection);
    editorLayout->addWidget(m_editor);
    m_editorPlaceholder =
        placeholderOver(m_editorBox, QStringLiteral("Write the exact text and layout Quillmere should have produced."));
    m_editorPlaceholder->setObjectName(QStringLiteral("expectedOutputPlaceholder"));
    connect(m_editor, &FormattingFeedbackTextView::textValueChanged, this,
            &TranscriptFeedbackComposerView::setCorrectedText);
    connect(m_editor, &FormattingFeedbackTextView::selectedRangeChanged, this,
            [this](TextRange range) { m_correctedSelection = range; });
    // The editor never scrolls itself: the form follows the caret. After the form has
    // taken the editor's new height, which a posted layout request brings.
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { QTimer::singleShot(0, this, &TranscriptFeedbackComposerView::revealCaret); });
    expected->addWidget(m_editorBox);
    return expected;
}

// Line break, paragraph, bullets and numbered list, each acting on the editor.
QHBoxLayout *TranscriptFeedbackComposerView::makeFormatBar()
{
    auto *formatBar = new QHBoxLayout;
    formatBar->setSpacing(6);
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
        auto *button = new FormatButton(QString::fromLatin1(format.symbol), QString::fromLatin1(format.title),
                                        QString::fromLatin1(format.tooltip));
        button->setObjectName(QStringLiteral("format ") + QString::fromLatin1(format.title));
        const TranscriptFeedbackFormatAction action = format.action;
        connect(button, &QAbstractButton::clicked, this, [this, action] { applyFormat(action); });
        formatBar->addWidget(button);
    }
    formatBar->addStretch(1);
    return formatBar;
}

QVBoxLayout *TranscriptFeedbackComposerView::makeNotesBlock()
{
    auto *notes = new QVBoxLayout;
    notes->setSpacing(8);
    notes->addWidget(makeTokenLabel(QStringLiteral("Notes"), tokens::rowLabelFont(), tokens::textPrimary()));
    auto *notesBox = fixedColumn(new TextBox(0.045));
    notesBox->setFixedHeight(56);
    auto *notesLayout = new QVBoxLayout(notesBox);
    notesLayout->setContentsMargins(8, 6, 8, 6);
    m_notes = new QPlainTextEdit(notesBox);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->setBackgroundVisible(false);
    m_notes->viewport()->setAutoFillBackground(false);
    m_notes->setFont(bodyFont());
    QPalette notesPalette = m_notes->palette();
    notesPalette.setColor(QPalette::Base, Qt::transparent);
    notesPalette.setColor(QPalette::Text, tokens::textPrimary());
    m_notes->setPalette(notesPalette);
    notesLayout->addWidget(m_notes);
    m_notesPlaceholder = placeholderOver(notesBox, QStringLiteral("Optional extra context for the team."));
    m_notesPlaceholder->setObjectName(QStringLiteral("notesPlaceholder"));
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        pushDraft();
        refresh();
    });
    notes->addWidget(notesBox);
    return notes;
}

// The context and audio switches.
QWidget *TranscriptFeedbackComposerView::makeOptionsCard()
{
    auto *options = new QWidget;
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(14, 12, 14, 12);
    optionsLayout->setSpacing(10);
    const bool clipAvailable = m_report->isClipAvailable();
    const auto optionRow = [&](const QString &title, const QString &detail, const QColor &detailColor,
                               SettingsSwitch *toggle) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary()));
        QLabel *detailLabel = makeTokenLabel(detail, tokens::rowDetailFont(), detailColor);
        texts->addWidget(detailLabel);
        row->addLayout(texts, 1);
        row->addWidget(toggle, 0, Qt::AlignTop);
        return std::pair{row, detailLabel};
    };
    m_includeContext = new SettingsSwitch(QStringLiteral("Include app and window context"), true);
    m_includeContext->setObjectName(QStringLiteral("includeContext"));
    optionsLayout->addLayout(
        optionRow(QStringLiteral("Include app and window context"),
                  QStringLiteral("Adds the app name, window title, and capture time to the report bundle."),
                  tokens::textSecondary(), m_includeContext)
            .first);
    optionsLayout->addWidget(new Divider(options));
    m_includeAudio = new SettingsSwitch(QStringLiteral("Include audio clip"), m_report->draft().includeAudio);
    m_includeAudio->setObjectName(QStringLiteral("includeAudio"));
    m_includeAudio->setEnabled(clipAvailable);
    const auto [audioRow, audioDetail] =
        optionRow(QStringLiteral("Include audio clip"),
                  clipAvailable ? QStringLiteral("Attaches the matching local WAV clip to the feedback.")
                                : QStringLiteral("No saved clip is available for this transcript."),
                  clipAvailable ? tokens::textSecondary() : tokens::textTertiary(), m_includeAudio);
    audioDetail->setObjectName(QStringLiteral("audioDetail"));
    optionsLayout->addLayout(audioRow);
    for (SettingsSwitch *toggle : {m_includeContext, m_includeAudio})
        connect(toggle, &QAbstractButton::toggled, this, &TranscriptFeedbackComposerView::pushDraft);
    return fixedColumn(settingsCardSurface(options));
}

QWidget *TranscriptFeedbackComposerView::buildButtonBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kFormMargin, 12, kFormMargin, 12);
    row->setSpacing(10);
    m_cancel = new OutlinedButton(QStringLiteral("Cancel"), bar);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_saveLocalCopy = new OutlinedButton(QStringLiteral("Save Local Copy"), bar);
    m_saveLocalCopy->setObjectName(QStringLiteral("saveLocalCopy"));
    m_submit = new PrimaryButton(QStringLiteral("Submit Feedback"), 28, bar);
    m_submit->setObjectName(QStringLiteral("submit"));
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_saveLocalCopy);
    row->addWidget(m_submit);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_saveLocalCopy, &QAbstractButton::clicked, this, [this] {
        pushDraft();
        m_report->saveLocalCopy();
    });
    connect(m_submit, &QAbstractButton::clicked, this, [this] {
        pushDraft();
        m_report->submitReport();
    });
    return bar;
}

int TranscriptFeedbackComposerView::editorHeight(const QString &correctedText)
{
    const qreal height = measuredTextHeight(correctedText.isEmpty() ? QStringLiteral(" ") : correctedText);
    return std::max(int(std::ceil(height)) + kEditorVerticalInsets, kMinimumEditorHeight);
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
    if (text == m_correctedText)
        return;
    m_correctedText = text;
    m_editor->setText(m_correctedText);
    pushDraft();
    refresh();
}

void TranscriptFeedbackComposerView::applyFormat(TranscriptFeedbackFormatAction action)
{
    const FormattedText result = applyFormatAction(action, m_correctedText, m_correctedSelection);
    m_correctedText = result.text;
    m_correctedSelection = result.selection;
    m_editor->setText(m_correctedText);
    m_editor->setSelectedRange(m_correctedSelection);
    m_editor->setFocus();
    pushDraft();
    refresh();
}

void TranscriptFeedbackComposerView::revealCaret()
{
    const QRect caret = m_editor->cursorRect();
    const QPoint centre = m_editor->viewport()->mapTo(m_scroll->widget(), caret.center());
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, caret.height());
}

void TranscriptFeedbackComposerView::pushDraft()
{
    m_report->setDraft(
        {m_correctedText, m_notes->toPlainText(), m_includeAudio->isChecked(), m_includeContext->isChecked()});
}

void TranscriptFeedbackComposerView::refresh()
{
    m_subtitle->setText(
        m_uploadAvailable
            ? QStringLiteral("Review the transcript and send the exact output Quillmere should have produced.")
            : QStringLiteral("Review the transcript and save a local feedback copy."));
    if (m_correctedText != m_measuredText || m_measuredHeight == 0) {
        m_measuredText = m_correctedText;
        m_measuredHeight = editorHeight(m_correctedText);
        m_editorBox->setFixedHeight(m_measuredHeight);
    }
    m_editorPlaceholder->setVisible(text::trimmed(m_correctedText).isEmpty());
    m_notesPlaceholder->setVisible(text::trimmed(m_notes->toPlainText()).isEmpty());
    const bool submitting = m_report->isSubmitting();
    m_saveLocalCopy->setEnabled(!submitting);
    m_submit->setEnabled(m_report->canSubmitFeedback() && !submitting);
    m_submit->setLabel(submitting ? QStringLiteral("Submitting...") : QStringLiteral("Submit Feedback"));
    const std::optional<QString> error = m_report->errorMessage();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void TranscriptFeedbackComposerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, tokens::withOpacity(tokens::cardFillHover(), 0.98));
    gradient.setColorAt(1, tokens::withOpacity(tokens::cardFill(), 0.99));
    p.fillRect(rect(), gradient);
}

} // namespace quillmere
