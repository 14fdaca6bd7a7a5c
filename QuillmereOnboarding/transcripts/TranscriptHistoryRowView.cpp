/*
 * Shows one transcript as a row widget: a header with the app, an optional window label and the
 * time, the text cut to three lines unless expanded, a strip of action buttons, and a floating
 * copied badge. layoutRow places every child by hand. It runs on resize, from showEntry and from
 * each step of the expand animation, while heightForWidth gives the parent the matching height.
 * Setters change fields, then showEntry, showPlaying and showCopyConfirmation push them into the
 * children, and showPlaying also rebuilds the menu. Buttons and menu actions only emit signals
 * carrying the current entry.
 */
#include "transcripts/TranscriptHistoryRowView.h"

#include "components/ClickableSurface.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/SelectableCutText.h"
#include "components/StatusDot.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/TextConventions.h"
#include "transcripts/TranscriptCopiedBadge.h"
#include "transcripts/TranscriptDaySection.h"
#include "transcripts/TranscriptRowExpandButton.h"
#include "transcripts/TranscriptRowIconButton.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillmere {

namespace {

constexpr int kPaddingH = 12;
constexpr int kPaddingV = 9;
constexpr int kStackSpacing = 5;
constexpr int kHeaderHeight = 24;
constexpr int kHeaderSpacing = 10;
constexpr int kSourceSpacing = 6;
// Least gap kept between the source group and the leftmost visible action button.
constexpr int kMinimumSpacer = 6;
constexpr int kActionSpacing = 3;
// Actions are laid out as squares of the icon button's fixed side.
constexpr int kButtonSide = TranscriptRowIconButton::kSide;
constexpr qreal kDotSide = 3.5;
constexpr qreal kTextLineSpacing = 1.1;
// Line limit while collapsed; the expanded state passes 0 to the text instead.
constexpr int kCollapsedLines = 3;
// Distance from the copy button's top edge up to the badge's centre; see placeBadge.
constexpr int kBadgeRise = 27;

const QFont &textFont()
{
    // Built on the first call and shared by every row.
    static const QFont font = tokens::systemFont(12.5, QFont::Normal);
    return font;
}

QColor textColor()
{
    return tokens::withOpacity(tokens::textPrimary(), 0.96);
}

} // namespace

namespace {

// Makes a header label kept to one line at its full font size (minimum scale 1, no tightening),
// whatever slot width the row later gives it.
FittedLabel *headerLabel(const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new FittedLabel(QString(), parent);
    label->setTextFont(font);
    label->setColor(color);
    label->setMaximumLines(1);
    label->setMinimumScale(1);
    label->setAllowsTightening(false);
    // Placed by the row: sized now, it is shown without asking its size hint.
    label->resize(0, 0);
    return label;
}

// Uses tabular advances when the label uses tabular digits, so the measured width matches how the
// time is drawn; rounded up plus one pixel, so an advance of 57.2 gives 59.
int naturalWidth(const FittedLabel *label)
{
    const QFontMetricsF metrics(label->textFont());
    const qreal advance =
        label->tabularDigits() ? tabular::advance(metrics, label->text()) : metrics.horizontalAdvance(label->text());
    return int(std::ceil(advance)) + 1;
}

} // namespace

TranscriptHistoryRowView::TranscriptHistoryRowView(const TranscriptHistoryEntry &entry, bool isPlaying, QWidget *parent,
                                                   std::chrono::milliseconds copyConfirmationDuration)
    : QWidget(parent)
    , m_isPlaying(isPlaying)
    , m_copyConfirmationDuration(copyConfirmationDuration)
{
    m_appLabel = headerLabel(tokens::captionStrongFont(), tokens::textSecondary(), this);
    // Separates the app and window labels and is shown only together with the window label.
    m_dot = new StatusDot(tokens::whiteWithOpacity(0.22), QRectF(0.25, 0.25, kDotSide, kDotSide), this);
    m_windowLabel = headerLabel(tokens::captionStrongFont(), tokens::textTertiary(), this);
    m_timeLabel = headerLabel(tokens::systemFont(10.5, QFont::Medium), tokens::textTertiary(), this);
    // Tabular digits keep the time's width independent of which digits it shows.
    m_timeLabel->setTabularDigits(true);

    m_audioButton = new TranscriptRowIconButton(TranscriptRowIconButton::Look::action, this);
    m_copyButton = new TranscriptRowIconButton(TranscriptRowIconButton::Look::action, this);
    m_reportButton = new TranscriptRowIconButton(TranscriptRowIconButton::Look::action, this);
    m_moreButton = new TranscriptRowIconButton(TranscriptRowIconButton::Look::more, this);
    m_reportButton->setSymbol(QStringLiteral("paperplane"), false);
    m_reportButton->setToolTip(QStringLiteral("Report transcript"));
    m_reportButton->setAccessibleName(QStringLiteral("Report transcript"));
    m_moreButton->setSymbol(QStringLiteral("ellipsis"), false);
    m_moreButton->setToolTip(QStringLiteral("More options"));
    m_moreButton->setAccessibleName(QStringLiteral("More options"));

    m_text = new SelectableCutText(textFont(), textColor(), kTextLineSpacing, kCollapsedLines, this);
    m_expandButton = new TranscriptRowExpandButton(this);
    m_expandButton->resize(0, 0);
    m_menu = new QMenu(this);
    m_badge = nullptr;

    // Each lambda reads m_entry when clicked, so the signal carries the entry the row holds at
    // that moment, also after setEntry.
    connect(m_audioButton, &QAbstractButton::clicked, this, [this] { emit playbackToggleRequested(m_entry); });
    connect(m_copyButton, &QAbstractButton::clicked, this, &TranscriptHistoryRowView::copy);
    connect(m_reportButton, &QAbstractButton::clicked, this, [this] { emit reportRequested(m_entry); });
    connect(m_moreButton, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(m_moreButton->mapToGlobal(QPoint(0, m_moreButton->height()))); });
    connect(m_expandButton, &QAbstractButton::clicked, this, &TranscriptHistoryRowView::toggleExpandedAnimated);

    // Order matters: showEntry sets m_hasClip, which showPlaying needs for the audio symbol and
    // menu; showCopyConfirmation starts from false, so it only sets the copy button's idle symbol
    // and creates no badge.
    m_entry = entry;
    showEntry();
    showPlaying();
    showCopyConfirmation();
}

TranscriptHistoryRowView::~TranscriptHistoryRowView()
{
    // The badge sits on the parent; it goes with the row.
    delete m_badge;
}

void TranscriptHistoryRowView::setEntry(const TranscriptHistoryEntry &entry)
{
    // An equal entry can only differ in its clip on disk, so only that is rechecked; a different
    // entry is redrawn in full while expansion and copy feedback stay as they are.
    if (entry == m_entry) {
        recheckClip();
        return;
    }
    m_entry = entry;
    showEntry();
    showPlaying();
}

void TranscriptHistoryRowView::recheckClip()
{
    const bool hasClip = usableClipPath(m_entry).has_value();
    // A change shows or hides the audio button, refreshes its symbol and the menu, and relays out
    // because the action strip's width changed, which moves the source group's right edge.
    if (hasClip == m_hasClip)
        return;
    m_hasClip = hasClip;
    m_audioButton->setVisible(m_hasClip);
    showPlaying();
    layoutRow();
}

void TranscriptHistoryRowView::setPlaying(bool playing)
{
    // Without a clip the flag is still stored, but showPlaying shows the play symbol because it
    // needs both.
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    showPlaying();
}

void TranscriptHistoryRowView::setExpanded(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    // A running animation is stopped and its height dropped so the new state's full height applies
    // at once; the limit is set again because the animation may have left it at 0.
    if (m_expandAnimation)
        m_expandAnimation->stop();
    m_animatedTextHeight.reset();
    m_isExpanded = expanded;
    m_text->setMaximumLines(m_isExpanded ? 0 : kCollapsedLines);
    m_expandButton->setExpanded(m_isExpanded);
    // Makes the parent ask heightForWidth again, since the text's height changes.
    updateGeometry();
    layoutRow();
}

void TranscriptHistoryRowView::toggleExpandedAnimated()
{
    // Same text width as layoutRow and heightForWidth use, never below 1.
    const int textWidth = std::max(1, width() - 2 * kPaddingH);
    // From where the text stands now, also in the middle of a move.
    const int from = m_animatedTextHeight.value_or(m_text->heightForWidth(textWidth));
    // This changes the line limit, so the next measure gives the target height; e.g. a text shown
    // at 48 px collapsed that needs 120 px expanded animates from 48 to 120.
    setExpanded(!m_isExpanded);
    const int to = m_text->heightForWidth(textWidth);
    // When hidden or with equal heights, the state change has already applied and no animation
    // runs.
    if (!isVisible() || from == to)
        return;
    // A collapsing text keeps all its lines until the end: it is covered, not cut early.
    m_text->setMaximumLines(0);
    // Created once and reused; setExpanded above has already stopped any run in progress.
    if (!m_expandAnimation) {
        m_expandAnimation = new QVariantAnimation(this);
        m_expandAnimation->setDuration(160);
        m_expandAnimation->setEasingCurve(tokens::easeInOut());
        connect(m_expandAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // Values reported while the animation is not running, such as when its start and end
            // values are set, are ignored so they cannot move the layout.
            if (m_expandAnimation->state() != QAbstractAnimation::Running)
                return;
            m_animatedTextHeight = value.toInt();
            updateGeometry();
            layoutRow();
        });
        connect(m_expandAnimation, &QVariantAnimation::finished, this, [this] {
            // At the end the moving height is dropped and the state's own limit restored, so the
            // collapsed text is cut only now.
            m_animatedTextHeight.reset();
            m_text->setMaximumLines(m_isExpanded ? 0 : kCollapsedLines);
            updateGeometry();
            layoutRow();
        });
    }
    // Set before starting so heightForWidth reports the start height until the first value
    // arrives.
    m_animatedTextHeight = from;
    m_expandAnimation->setStartValue(from);
    m_expandAnimation->setEndValue(to);
    m_expandAnimation->start();
}

bool TranscriptHistoryRowView::isExpandableText(const QString &text)
{
    // Counts lines as one plus each newline not preceded by a carriage return; e.g. four lines
    // split by newlines reach 4, above kExpandPieceLimit, and return true at once, while three
    // lines fall through to the length check.
    qsizetype pieces = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r') && ++pieces > kExpandPieceLimit)
            return true;
    }
    // Each character is at least one UTF-16 unit: a short text needs no counting.
    if (text.size() <= kExpandCharacterLimit)
        return false;
    // Counts grapheme clusters, so a letter with combining marks or an emoji sequence of several
    // UTF-16 units counts once; each toNextBoundary moves past one cluster until it returns -1.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (characters.toNextBoundary() != -1) {
        if (++count > kExpandCharacterLimit)
            return true;
    }
    return false;
}

QString TranscriptHistoryRowView::playAudioToolTip(qint64 durationMs)
{
    // Zero or negative durations give 0.1; e.g. 2345 ms is 2.345, printed as 2.3s, and -500 ms
    // gives 0.1s.
    const double seconds = std::max(0.1, std::max(0.0, double(durationMs) / 1000.0));
    return QStringLiteral("Play audio, ") + QString::asprintf("%.1fs", seconds);
}

QString TranscriptHistoryRowView::timeLabelText(const TranscriptHistoryEntry &entry)
{
    const std::optional<QDateTime> created = entryCreatedDate(entry);
    return created ? transcriptTimeText(*created) : QStringLiteral("--:--");
}

void TranscriptHistoryRowView::copy()
{
    // The copy itself is left to the receiver of the signal; the row only shows feedback.
    emit copyRequested(m_entry);
    // E.g. copies at 0 and 400 ms with the 700 ms default: the first timer fires at 700 with
    // generation 1 while the field holds 2 and does nothing; the second hides the confirmation at
    // 1100.
    const qint64 generation = ++m_copyFeedbackGeneration;
    m_showsCopyConfirmation = true;
    showCopyConfirmation();
    // Only the last copy hides the confirmation; the row's end cancels the hide.
    QTimer::singleShot(m_copyConfirmationDuration, this, [this, generation] {
        if (generation != m_copyFeedbackGeneration)
            return;
        m_showsCopyConfirmation = false;
        showCopyConfirmation();
    });
}

QWidget *TranscriptHistoryRowView::audioButton() const
{
    return m_audioButton;
}
QWidget *TranscriptHistoryRowView::copyButton() const
{
    return m_copyButton;
}
QWidget *TranscriptHistoryRowView::reportButton() const
{
    return m_reportButton;
}
QWidget *TranscriptHistoryRowView::moreOptionsButton() const
{
    return m_moreButton;
}
QWidget *TranscriptHistoryRowView::expandButton() const
{
    return m_expandButton;
}
QWidget *TranscriptHistoryRowView::copiedBadge() const
{
    return m_badge;
}
QString TranscriptHistoryRowView::timeText() const
{
    return m_timeLabel->text();
}
QString TranscriptHistoryRowView::windowLabelText() const
{
    return m_windowLabel->isHidden() ? QString() : m_windowLabel->text();
}

void TranscriptHistoryRowView::showEntry()
{
    // The audio button's visibility set below follows this fresh check for the new entry.
    m_hasClip = usableClipPath(m_entry).has_value();
    m_appLabel->setText(entryAppLabel(m_entry));
    const std::optional<QString> window = entryWindowLabel(m_entry);
    m_windowLabel->setText(window.value_or(QString()));
    m_windowLabel->setVisible(window.has_value());
    m_dot->setVisible(window.has_value());
    m_timeLabel->setText(timeLabelText(m_entry));
    // Measured once per text, not at every layout.
    m_appWidth = naturalWidth(m_appLabel);
    m_windowWidth = naturalWidth(m_windowLabel);
    m_timeWidth = naturalWidth(m_timeLabel);
    const QString display = entryDisplayText(m_entry);
    m_text->setText(display);
    // Decided from the text alone, not the width, so the expand button shows even where a wide row
    // would fit the text in three lines.
    m_isExpandable = isExpandableText(display);
    m_expandButton->setVisible(m_isExpandable);
    m_expandButton->setExpanded(m_isExpanded);
    // The row's expansion state carries over to a new text and is applied to it here.
    m_text->setMaximumLines(m_isExpanded ? 0 : kCollapsedLines);
    m_audioButton->setVisible(m_hasClip);
    // New labels and text change the needed height and the header widths, so geometry is requested
    // again and the row is laid out.
    updateGeometry();
    layoutRow();
}

void TranscriptHistoryRowView::showPlaying()
{
    // The stop symbol and active look need both the playing flag and a clip.
    const bool playing = m_isPlaying && m_hasClip;
    m_audioButton->setSymbol(playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), playing);
    const QString tip = playing ? QStringLiteral("Stop audio") : playAudioToolTip(m_entry.audio_duration_ms);
    m_audioButton->setToolTip(tip);
    m_audioButton->setAccessibleName(tip);
    // The menu's first action depends on the same state, so it is rebuilt here.
    rebuildMenu();
}

void TranscriptHistoryRowView::rebuildMenu()
{
    // Refilled on each call: with a clip the menu holds Play or Stop audio, then Delete; without
    // one, only Delete.
    m_menu->clear();
    if (m_hasClip) {
        m_menu->addAction(m_isPlaying ? QStringLiteral("Stop audio") : QStringLiteral("Play audio"), this,
                          [this] { emit playbackToggleRequested(m_entry); });
    }
    m_menu->addAction(QStringLiteral("Delete"), this, [this] { emit deleteRequested(m_entry); });
}

void TranscriptHistoryRowView::showCopyConfirmation()
{
    const bool shows = m_showsCopyConfirmation;
    m_copyButton->setSymbol(shows ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), shows);
    const QString tip = shows ? QStringLiteral("Copied") : QStringLiteral("Copy transcript");
    m_copyButton->setToolTip(tip);
    m_copyButton->setAccessibleName(tip);
    if (shows && !m_badge) {
        // Made on the first confirmation and parented to the row's parent when there is one, since
        // a child of the row would be clipped to the row while the badge sits above the copy
        // button; it stays afterwards and is only faded.
        m_badge = new TranscriptCopiedBadge(parentWidget() ? parentWidget() : this);
        placeBadge();
    }
    if (m_badge)
        m_badge->fade(shows && isVisible());
}

int TranscriptHistoryRowView::heightForWidth(int width) const
{
    // Must match layoutRow; e.g. at width 480 the text gets 456, and if it measures 54 the height
    // is 9 + 24 + 5 + 54 + 9 = 101, plus 5 and the expand button's height when expandable.
    const int textWidth = std::max(1, width - 2 * kPaddingH);
    // While animating, the moving height is reported, so the parent resizes the row frame by
    // frame.
    const int textHeight = m_animatedTextHeight.value_or(m_text->heightForWidth(textWidth));
    int height = kPaddingV + kHeaderHeight + kStackSpacing + textHeight;
    if (m_isExpandable)
        height += kStackSpacing + m_expandButton->sizeHint().height();
    return height + kPaddingV;
}

QSize TranscriptHistoryRowView::sizeHint() const
{
    return QSize(480, heightForWidth(480));
}

QSize TranscriptHistoryRowView::minimumSizeHint() const
{
    // Side paddings, four action buttons, their three gaps and 60 for the source group: 93 plus
    // four button sides.
    return QSize(2 * kPaddingH + 4 * kButtonSide + 3 * kActionSpacing + 60, heightForWidth(480));
}

void TranscriptHistoryRowView::resizeEvent(QResizeEvent *)
{
    layoutRow();
}

void TranscriptHistoryRowView::moveEvent(QMoveEvent *)
{
    // The badge lives in the parent's coordinates, so it must follow the row's moves.
    placeBadge();
}

void TranscriptHistoryRowView::showEvent(QShowEvent *)
{
    placeBadge();
}

void TranscriptHistoryRowView::hideEvent(QHideEvent *)
{
    // The badge is not the row's child, so it would stay visible without this.
    if (m_badge)
        m_badge->hide();
}

void TranscriptHistoryRowView::layoutRow()
{
    const int w = width();
    const int contentWidth = std::max(1, w - 2 * kPaddingH);
    const int top = kPaddingV;

    // Actions, right to left.
    int x = w - kPaddingH;
    // Hidden buttons take no slot; without a clip the audio button is skipped and the source group
    // gains a button side plus a gap.
    for (QWidget *button : {static_cast<QWidget *>(m_moreButton), static_cast<QWidget *>(m_reportButton),
                            static_cast<QWidget *>(m_copyButton), static_cast<QWidget *>(m_audioButton)}) {
        if (button->isHidden())
            continue;
        x -= kButtonSide;
        button->move(x, top);
        x -= kActionSpacing;
    }
    // Undoes the loop's last gap and keeps kMinimumSpacer before the buttons.
    const int sourceRight = x + kActionSpacing - kMinimumSpacer;
    const int sourceWidth = std::max(0, sourceRight - kPaddingH);

    // Source group: the time keeps its natural size; the app label comes next; a window
    // label takes what is left.
    const int timeWidth = m_timeWidth;
    const int lineHeight = kHeaderHeight;
    const bool hasWindow = !m_windowLabel->isHidden();
    // The widths that never shrink: the time and its leading gap, plus with a window the dot and
    // its two gaps.
    const int fixed = timeWidth + kSourceSpacing + (hasWindow ? 2 * kSourceSpacing + m_dot->width() : 0);
    const int available = std::max(0, sourceWidth - fixed);
    // E.g. available 200, app 150, window 120: max(100, 80) gives the app 100 and the window 100;
    // with a window of 40, max(100, 160) leaves the app its 150 and the window gets 50.
    const int appWidth = hasWindow ? std::min(m_appWidth, std::max(available / 2, available - m_windowWidth))
                                   : std::min(m_appWidth, available);
    int sx = kPaddingH;
    m_appLabel->setGeometry(sx, top, appWidth, lineHeight);
    sx += appWidth + kSourceSpacing;
    if (hasWindow) {
        m_dot->move(sx, top + (lineHeight - m_dot->height()) / 2);
        sx += m_dot->width() + kSourceSpacing;
        // The window takes all the app left, even past its natural width, so the time ends up at
        // the right of the group.
        const int windowWidth = std::max(0, available - appWidth);
        m_windowLabel->setGeometry(sx, top, windowWidth, lineHeight);
        sx += windowWidth + kSourceSpacing;
    }
    m_timeLabel->setGeometry(sx, top, timeWidth, lineHeight);

    int y = top + kHeaderHeight + kStackSpacing;
    // While the height moves, the text is shown down to where it has come.
    const int textHeight = m_animatedTextHeight.value_or(m_text->heightForWidth(contentWidth));
    m_text->setGeometry(kPaddingH, y, contentWidth, textHeight);
    y += textHeight;
    if (m_isExpandable) {
        y += kStackSpacing;
        // Placed at its natural size under the text.
        m_expandButton->setGeometry(QRect(QPoint(kPaddingH, y), m_expandButton->sizeHint()));
    }
    // The copy button may have moved, so the badge follows it.
    placeBadge();
}

void TranscriptHistoryRowView::placeBadge()
{
    if (!m_badge)
        return;
    QWidget *host = m_badge->parentWidget();
    const QPoint topCentre = m_copyButton->mapTo(host == this ? this : host, QPoint(kButtonSide / 2, 0));
    // E.g. a 60 by 20 badge with the button's top centre at (400, 109) moves to (370, 72), its
    // centre 27 px above the button.
    m_badge->move(topCentre.x() - m_badge->width() / 2, topCentre.y() - kBadgeRise - m_badge->height() / 2);
    // Raised so it draws above the row and its sibling widgets.
    m_badge->raise();
}

} // namespace quillmere
