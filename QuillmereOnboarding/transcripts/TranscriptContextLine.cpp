/*
 * Builds the context shown with a transcript. A row holds the app's name; when the entry has a
 * capture date, a dot and the local date and time follow; then a stretch, and a play chip when
 * clipAvailable. The window's title goes underneath, cut to the column width. The chip redraws on
 * the player's playingEntryIDChanged, and a click toggles the entry's playback. The player is held
 * through a QPointer: once it is deleted, the chip keeps showing the length and clicks do nothing.
 * AppNameLabel gives way to its neighbours with a minimum of one ellipsis and cuts its text when
 * narrower.
 */
#include "transcripts/TranscriptContextLine.h"

#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/StatusDot.h"
#include "components/TokenLabel.h"
#include "transcripts/FeedbackComposerCapsule.h"
#include "transcripts/FeedbackComposerMetrics.h"
#include "transcripts/TranscriptAudioPlayer.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmere {

namespace {

// The locale's long date without the weekday and with the short month name, the nearest
// to a medium date style that Qt's locales carry ("Mar 4, 2025", "4. März 2025").
QString mediumDateFormat(const QLocale &locale)
{
    // For example, "dddd, MMMM d, yyyy" loses "dddd, " and then becomes "MMM d, yyyy".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Matches four d's (the weekday), an optional comma or dot, and the spaces after them.
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Trimming drops any space left where the weekday was removed.
    return format.trimmed();
}

// The app's name on one line that gives way to the capture time and the clip chip: when
// the row has no room for all of it, it is cut at its end.
class AppNameLabel : public QLabel
{
public:
    explicit AppNameLabel(const QString &name)
        : QLabel(name)
    {
        setObjectName(QStringLiteral("appName"));
        setTextFormat(Qt::PlainText);
        setFont(tokens::captionStrongFont());
        setLabelColor(this, tokens::textSecondary());
    }

    QSize minimumSizeHint() const override
    {
        // A minimum width of one ellipsis lets the layout shrink the name to "…" and hand the room
        // to the date and chip.
        return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // At full width Qt paints as usual; only narrower is the text cut at its right end to the
        // contents width.
        if (width() >= sizeHint().width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Rechecked on every resize, since the cut depends on the width: the flag is true while
        // the label is narrower than its size hint.
        cuttext::showWhole(this, text(), width() < sizeHint().width());
    }
};

} // namespace

using namespace feedbackcomposer;

TranscriptContextLine::TranscriptContextLine(const TranscriptHistoryEntry &entry, bool clipAvailable,
                                             TranscriptAudioPlayer *audioPlayer, QWidget *parent)
    : QWidget(parent)
    , m_audioPlayer(audioPlayer)
{
    auto *context = new QVBoxLayout(this);
    context->setContentsMargins(0, 0, 0, 0);
    context->setSpacing(4);
    auto *contextRow = new QHBoxLayout;
    contextRow->setSpacing(6);
    contextRow->addWidget(new AppNameLabel(entryAppLabel(entry)));
    // Without a created date there is neither dot nor date, and the row is the name, the stretch
    // and the chip.
    if (const std::optional<QDateTime> created = entryCreatedDate(entry)) {
        contextRow->addWidget(new StatusDot(tokens::whiteWithOpacity(0.22), QRectF(0.25, 0.25, 3.5, 3.5)));
        const QLocale locale;
        const QDateTime local = created->toLocalTime();
        // The date uses the locale's medium format and the time its short format, joined by a
        // fixed " at ".
        const QString when = locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(" at ") +
                             locale.toString(local.time(), QLocale::ShortFormat);
        QLabel *date = makeTokenLabel(when, tokens::captionFont(), tokens::textTertiary());
        date->setObjectName(QStringLiteral("capturedAt"));
        contextRow->addWidget(date);
    }
    contextRow->addStretch(1);
    if (clipAvailable) {
        auto *chip = new Capsule(20, 10.5, 0.05, 0.12, tokens::withOpacity(tokens::textPrimary(), 0.92));
        chip->setObjectName(QStringLiteral("clipChip"));
        // Milliseconds become seconds with a floor of 0.1: 0 ms shows "0.1s" and 1500 ms shows
        // "1.5s".
        const double seconds = std::max(double(entry.audio_duration_ms) / 1000.0, 0.1);
        const QString length = QString::asprintf("%.1fs", seconds);
        // Captures a copy of the entry's id and asks the player on every call. This entry playing
        // shows stop with "Playing"; otherwise it shows play with the length.
        const auto showPlayback = [this, chip, length, id = entry.id] {
            const bool playing = m_audioPlayer && m_audioPlayer->isPlaying(id);
            chip->setContent(playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
                             playing ? QStringLiteral("Playing") : length);
        };
        // Run once up front, so the chip is right without a player and when this entry is already
        // playing.
        showPlayback();
        if (m_audioPlayer) {
            // The chip is the connection's context, so the update stops once the chip is gone.
            connect(m_audioPlayer, &TranscriptAudioPlayer::playingEntryIDChanged, chip, showPlayback);
            // The entry is captured by copy, and the player is checked again because the QPointer
            // turns null if the player is deleted after this connection was made.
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
        // The cut is measured against kColumnWidth in the caption font, not against the label's
        // actual width.
        windowLabel->setText(QFontMetrics(tokens::captionFont()).elidedText(*window, Qt::ElideRight, kColumnWidth));
        // The flag is true only when eliding changed the text.
        cuttext::showWhole(windowLabel, *window, windowLabel->text() != *window);
        // Whole in the tooltip even when it fits, as it always was.
        windowLabel->setToolTip(*window);
        context->addWidget(windowLabel);
    }
}

} // namespace quillmere
