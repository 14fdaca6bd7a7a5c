/*
 * Paints all vocabulary entries as rows of one widget rather than as child widgets: each row shows
 * its word with a state badge, a detail line of at most two lines, and edit and remove buttons
 * drawn at its right edge. Row heights come from a shared VocabularyListLayout, which turns a
 * detail width and RowMetrics into row offsets; m_offsets keeps them for the laid-out width, and
 * rowAt, rowRect and the button rectangles are all derived from it. The current row is tracked by
 * index and by entry id, so it survives a new list; keys, clicks and the accessibility interfaces
 * move it, and edits and removals leave only as the editRequested and removeRequested signals.
 * Scrolling is left to the enclosing QScrollArea, which finds the row through inputMethodQuery.
 */
#include "vocabulary/VocabularyEntryListView.h"

#include "components/ButtonStyles.h"
#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/ShownText.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEntryListAccessible.h"
#include "vocabulary/VocabularyPageRules.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace quillmere {
namespace {

constexpr int kPaddingH = 14;
constexpr int kPaddingV = 11;
constexpr int kSpacing = 12;
constexpr int kLineSpacing = 3;
constexpr int kBadgePaddingH = 6;
constexpr int kBadgePaddingV = 2;
constexpr int kBadgeGap = 7;
// The current row's ring, inside the card, and the room kept around it when it is
// scrolled into view.
constexpr int kRingInset = 2;
constexpr int kRingRadius = 7;
constexpr int kRingViewMargin = 6;

const QFont &wordFont()
{
    // Built once per process; before measuring, shownFont completes it from the list's own font.
    static const QFont font = tokens::systemFont(13, QFont::DemiBold);
    return font;
}

const QFont &badgeFont()
{
    static const QFont font = tokens::systemFont(9.5, QFont::DemiBold);
    return font;
}

int wordLineHeight(const QFont &word, const QFont &badge)
{
    // The word line is as tall as the taller of the word and the padded badge capsule, so the
    // badge always fits beside the word.
    return std::max(QFontMetrics(word).height(), QFontMetrics(badge).height() + 2 * kBadgePaddingV);
}

// The detail line laid out in at most two lines of `width`, the second elided; `cut` tells
// whether it was.
QStringList detailLines(const QString &detail, int width, const QFont &caption, bool *cut = nullptr)
{
    const QFontMetrics metrics(caption);
    if (cut)
        *cut = false;
    // A detail that fits the width is returned whole as one line and is never reported as cut.
    if (metrics.horizontalAdvance(detail) <= width)
        return {detail};
    QTextLayout layout(detail, caption);
    layout.beginLayout();
    // Only the first line is laid out, to find where it breaks; the rest is elided to one line
    // instead of wrapping further. For a 100-character detail whose first line holds 40, the other
    // 60 become an elided second line.
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int split = first.textLength();
    // Trimmed so the whitespace at the break does not indent the second line.
    const QString rest = detail.mid(split).trimmed();
    const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
    // Cut only when elision actually shortened the remainder.
    if (cut)
        *cut = shown != rest;
    return {detail.left(split).trimmed(), shown};
}

} // namespace

VocabularyEntryListView::VocabularyEntryListView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    // Reached by Tab only: a click on a row's button leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // The rows' interface first: naming the list may make its interface at once.
    vocabularyaccessibility::install();
    setAccessibleName(QStringLiteral("Vocabulary"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height depends on width because a narrower list wraps more details onto a second line, so
    // layouts are asked heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void VocabularyEntryListView::setEntries(const QList<VocabularyEntry> &entries)
{
    // A fresh layout is built from the entries; setRowLayout also accepts one prepared and shared
    // elsewhere.
    setRowLayout(std::make_shared<const VocabularyListLayout>(entries));
}

void VocabularyEntryListView::setRowLayout(std::shared_ptr<const VocabularyListLayout> layout)
{
    // A null layout becomes an empty one, so every other method may use m_layout without a check.
    m_layout = layout ? std::move(layout) : std::make_shared<const VocabularyListLayout>();
    layoutRows(width());
    // The old row interfaces are dropped before anything reads the new rows through them.
    vocabularyaccessibility::rowsChanged(this);
    const QList<VocabularyEntry> &entries = m_layout->entries();
    if (m_currentRow >= 0) {
        // The same entry where it is now; once it is gone, the row that took its place.
        const auto same = std::find_if(entries.cbegin(), entries.cend(),
                                       [this](const VocabularyEntry &entry) { return entry.id == m_currentId; });
        const qsizetype row =
            same != entries.cend() ? qsizetype(same - entries.cbegin()) : std::min(m_currentRow, entries.size() - 1);
        m_currentRow = -1;
        if (row >= 0) {
            m_currentRow = row;
            m_currentId = entries.at(row).id;
        }
    }
    // The total height may have changed with the rows, so the page's layout is asked again.
    updateGeometry();
    update();
    if (hasFocus() && m_currentRow >= 0) {
        vocabularyaccessibility::currentRowChanged(this);
        // Once the page has laid the list out at its new height.
        QMetaObject::invokeMethod(
            this, [this] { showCurrentRow(); }, Qt::QueuedConnection);
    }
}

int VocabularyEntryListView::detailWidth(int width) const
{
    // What is left of the width once the padding on both sides, two spacings, two buttons and 8
    // more pixels are taken, never below 40; the detail lines and the word are both fitted to it.
    return std::max(40, width - 2 * kPaddingH - 2 * kSpacing - 2 * kButtonSide - 8);
}

QFont VocabularyEntryListView::shownFont(const QFont &token) const
{
    // Properties the token font leaves unset come from the widget's font, and the font is made for
    // this widget as paint device, so measurement matches painting.
    return QFont(token.resolve(font()), this);
}

const VocabularyListLayout::RowMetrics &VocabularyEntryListView::rowMetrics() const
{
    // Cached until a font change resets it in changeEvent.
    if (!m_rowMetrics) {
        const QFont captionFont = shownFont(tokens::captionFont());
        const QFontMetrics caption(captionFont);
        const int captionLine = caption.lineSpacing();
        const int text = wordLineHeight(shownFont(wordFont()), shownFont(badgeFont())) + kLineSpacing;
        m_rowMetrics = VocabularyListLayout::RowMetrics{
            .caption = captionFont,
            .dpi = logicalDpiY(),
            .captionMaxWidth = caption.maxWidth(),
            .oneLine = 2 * kPaddingV + std::max(text + captionLine, kButtonSide),
            .twoLines = 2 * kPaddingV + std::max(text + 2 * captionLine, kButtonSide),
        };
    }
    return *m_rowMetrics;
}

int VocabularyEntryListView::detailLineCount(qsizetype row, int width) const
{
    return m_layout->detailLineCount(row, detailWidth(width), rowMetrics());
}

const QList<int> &VocabularyEntryListView::offsetsFor(int width) const
{
    return m_layout->offsets(detailWidth(width), rowMetrics());
}

void VocabularyEntryListView::layoutRows(int width)
{
    // Offsets are cut at row boundaries: rowRect reads a row's top at its index and its bottom at
    // the next, so the last offset is where the last row ends.
    m_offsets = offsetsFor(width);
    m_laidOutWidth = width;
}

int VocabularyEntryListView::heightForWidth(int width) const
{
    // The last offset is the total height of all rows at that width.
    return offsetsFor(width).last();
}

QSize VocabularyEntryListView::sizeHint() const
{
    // Before the first resize the width is 0, so the hint is computed for 560.
    const int w = width() > 0 ? width() : 560;
    return QSize(w, heightForWidth(w));
}

QSize VocabularyEntryListView::minimumSizeHint() const
{
    return QSize(240, 0);
}

void VocabularyEntryListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows are only laid out again when the width changed: a height-only resize keeps the offsets.
    if (width() != m_laidOutWidth) {
        layoutRows(width());
        updateGeometry();
    }
}

QRect VocabularyEntryListView::rowRect(qsizetype row) const
{
    // A row of -1 or past the end gives a null rectangle, which the button and ring rectangles
    // pass on and callers test.
    if (row < 0 || row + 1 >= m_offsets.size())
        return {};
    return QRect(0, m_offsets[row], width(), m_offsets[row + 1] - m_offsets[row]);
}

QRect VocabularyEntryListView::removeButtonRect(qsizetype row) const
{
    const QRect r = rowRect(row);
    if (r.isNull())
        return {};
    // The remove button is right-aligned inside the padding and centred vertically, one pixel
    // lower than exact centring.
    return QRect(r.right() + 1 - kPaddingH - kButtonSide, r.center().y() - kButtonSide / 2 + 1, kButtonSide,
                 kButtonSide);
}

QRect VocabularyEntryListView::editButtonRect(qsizetype row) const
{
    const QRect remove = removeButtonRect(row);
    // The edit button sits one button width plus one spacing left of the remove button.
    return remove.isNull() ? QRect() : remove.translated(-(kButtonSide + kSpacing), 0);
}

QString VocabularyEntryListView::toolTipAt(const QPoint &pos) const
{
    const qsizetype row = rowAt(pos.y());
    if (row < 0)
        return QString();
    if (editButtonRect(row).contains(pos))
        return QStringLiteral("Edit vocabulary");
    if (removeButtonRect(row).contains(pos))
        return QStringLiteral("Remove vocabulary");
    // Elsewhere on the row, the texts it cuts, whole.
    QStringList cut;
    const ShownWord word = shownWord(row, QFontMetrics(shownFont(wordFont())), QFontMetrics(shownFont(badgeFont())));
    if (word.shown != word.whole)
        cut << word.whole;
    bool detailCut = false;
    detailLines(m_layout->detail(row), detailWidth(width()), shownFont(tokens::captionFont()), &detailCut);
    if (detailCut)
        cut << m_layout->detail(row);
    return cut.join(QLatin1Char('\n'));
}

VocabularyEntryListView::ShownWord VocabularyEntryListView::shownWord(qsizetype row, const QFontMetrics &wordMetrics,
                                                                      const QFontMetrics &badgeMetrics) const
{
    const VocabularyEntry &entry = m_layout->entries().at(row);
    const int badgeWidth = badgeMetrics.horizontalAdvance(vocabularyStateLabel(entry)) + 2 * kBadgePaddingH;
    ShownWord word;
    word.whole = text::cappedForDisplay(text::trimmed(entry.replacementWord), text::kShownLabelMaxLength);
    // The word gets the detail width less the badge and its gap, at least 20 pixels, since the
    // badge is drawn right after it.
    word.shown =
        wordMetrics.elidedText(word.whole, Qt::ElideRight, std::max(20, detailWidth(width()) - badgeWidth - kBadgeGap));
    return word;
}

qsizetype VocabularyEntryListView::rowAt(int y) const
{
    // upper_bound finds the first offset past y; the row before it contains y. With offsets {0,
    // 60, 140, 200}, y = 60 gives row 1, and y = 200 or more gives -1.
    if (m_offsets.size() < 2 || y < 0 || y >= m_offsets.last())
        return -1;
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), y);
    return qsizetype(it - m_offsets.begin()) - 1;
}

void VocabularyEntryListView::setCurrentRow(qsizetype row)
{
    const QList<VocabularyEntry> &entries = m_layout->entries();
    // Rows out of range are ignored, leaving the current row as it was.
    if (row < 0 || row >= entries.size())
        return;
    if (row != m_currentRow) {
        // Both the old ring and the new one are repainted.
        update(currentRingRect());
        m_currentRow = row;
        m_currentId = entries.at(row).id;
        update(currentRingRect());
        if (hasFocus())
            vocabularyaccessibility::currentRowChanged(this);
    }
    // Scrolled into view even when unchanged, so a repeated key keeps the row visible.
    showCurrentRow();
}

void VocabularyEntryListView::requestEdit(qsizetype row)
{
    if (row < 0 || row >= m_layout->entries().size())
        return;
    // A copy: a receiver may publish a new list.
    const VocabularyEntry entry = m_layout->entries().at(row);
    emit editRequested(entry);
}

void VocabularyEntryListView::requestRemoval(qsizetype row)
{
    if (row < 0 || row >= m_layout->entries().size())
        return;
    const VocabularyEntry entry = m_layout->entries().at(row);
    emit removeRequested(entry);
}

QRect VocabularyEntryListView::currentRingRect() const
{
    const QRect row = rowRect(m_currentRow);
    // The ring sits inside the row by kRingInset on every side.
    return row.isNull() ? QRect() : row.adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset);
}

QVariant VocabularyEntryListView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The area reported is the current row with kRingViewMargin above and below, clipped to the
    // widget.
    if (query == Qt::ImCursorRectangle && m_currentRow >= 0) {
        const QRect row = rowRect(m_currentRow);
        if (!row.isNull())
            return row.adjusted(0, -kRingViewMargin, 0, kRingViewMargin).intersected(rect());
    }
    return QWidget::inputMethodQuery(query);
}

void VocabularyEntryListView::showCurrentRow()
{
    // Walks up to the first enclosing scroll area that has a content widget; without one nothing
    // scrolls.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up); scroll && scroll->widget()) {
            // The area scrolls to the row it reads from inputMethodQuery.
            scroll->ensureWidgetVisible(this, 0, 0);
            return;
        }
    }
}

// The row a page away: the first row that starts a viewport's height further on.
qsizetype VocabularyEntryListView::rowAfterPage(int direction) const
{
    const qsizetype last = m_layout->entries().size() - 1;
    // 400 pixels stand in for a page when no scroll area encloses the list.
    int page = 400;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            page = scroll->viewport()->height();
            break;
        }
    }
    const QRect current = rowRect(m_currentRow);
    // Down measures from the current row's top, up from its bottom.
    const int y = direction > 0 ? current.top() + page : current.bottom() - page;
    // A target above the list gives row 0; rowAt gives -1 below the list's end, which means the
    // last row.
    if (y < 0)
        return 0;
    const qsizetype row = rowAt(y);
    if (row < 0)
        return last;
    // Never stay put: a row taller than the page still moves by one.
    return direction > 0 ? std::max(row, std::min(last, m_currentRow + 1))
                         : std::min(row, std::max<qsizetype>(0, m_currentRow - 1));
}

// The first row the user sees, where the keyboard starts.
qsizetype VocabularyEntryListView::firstShownRow() const
{
    const QRect shown = visibleRegion().boundingRect();
    // An unshown list has an empty region and starts at row 0.
    const qsizetype row = shown.isEmpty() ? 0 : rowAt(shown.top());
    if (row < 0)
        return 0;
    // A row cut at the top is passed over when the next one begins in view.
    const QRect r = rowRect(row);
    // Example: if the view starts halfway down row 2 and row 2 ends inside the view, row 3 is
    // taken.
    return r.top() < shown.top() && r.bottom() < shown.bottom() && row + 1 < m_layout->entries().size() ? row + 1 : row;
}

void VocabularyEntryListView::keyPressEvent(QKeyEvent *event)
{
    const qsizetype count = m_layout->entries().size();
    // Any modifier other than the keypad one passes the key on, so shortcuts with modifiers reach
    // the widget's parents.
    if (count == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Clamped so that, with no current row yet (-1), movement starts from row 0.
    const qsizetype current = std::clamp<qsizetype>(m_currentRow, 0, count - 1);
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentRow(std::max<qsizetype>(0, current - 1));
        break;
    case Qt::Key_Down:
        setCurrentRow(std::min(count - 1, current + 1));
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(count - 1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Set first because rowAfterPage measures from m_currentRow, which may still be -1.
        m_currentRow = current;
        setCurrentRow(rowAfterPage(event->key() == Qt::Key_PageDown ? 1 : -1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        setCurrentRow(current);
        // Return, Enter and Space make the row current and ask for its edit.
        requestEdit(current);
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        setCurrentRow(current);
        requestRemoval(current);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Keys handled here are accepted so they do not reach the parents.
    event->accept();
}

void VocabularyEntryListView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Made current before the scroll area, which follows the focus, asks where it is.
    if (m_currentRow < 0 && !m_layout->entries().isEmpty()) {
        // The first row in view becomes current, so the focus does not scroll the list back to the
        // top.
        m_currentRow = firstShownRow();
        m_currentId = m_layout->entries().at(m_currentRow).id;
    }
    if (m_currentRow >= 0) {
        vocabularyaccessibility::currentRowChanged(this);
        showCurrentRow();
    }
    update(currentRingRect());
}

void VocabularyEntryListView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update(currentRingRect());
}

void VocabularyEntryListView::paintEvent(QPaintEvent *event)
{
    const QList<VocabularyEntry> &entries = m_layout->entries();
    if (entries.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card surface is drawn here rather than by the shared clipping card, which
    // keeps an image of its whole size: far too large for thousands of rows.
    painter.setClipRect(event->rect());
    buttonstyles::settingsCardSurfaceBackground(painter, QRectF(rect()));
    buttonstyles::settingsCardSurfaceStroke(painter, QRectF(rect()));
    // Painting starts at the first row touching the dirty rectangle and stops at the first one
    // starting below it.
    const qsizetype first = std::max<qsizetype>(0, rowAt(event->rect().top()));
    const QFont wordShown = shownFont(wordFont());
    const QFont badgeShown = shownFont(badgeFont());
    const QFont captionShown = shownFont(tokens::captionFont());
    const QFontMetrics wordMetrics(wordShown);
    const QFontMetrics badgeMetrics(badgeShown);
    const QFontMetrics captionMetrics(captionShown);
    const int wordLine = wordLineHeight(wordShown, badgeShown);
    for (qsizetype row = first; row < entries.size(); ++row) {
        const QRect r = rowRect(row);
        if (r.top() > event->rect().bottom())
            break;
        const VocabularyEntry &entry = entries[row];
        // A hairline separates each row from the one above, starting at the left padding.
        if (row > 0)
            painter.fillRect(QRectF(kPaddingH, r.top(), r.width() - kPaddingH, 1), tokens::hairlineFaint());

        const int textWidth = detailWidth(width());
        const QString &detail = m_layout->detail(row);
        const int textHeight = wordLine + kLineSpacing + detailLineCount(row, width()) * captionMetrics.lineSpacing();
        // The word line and its detail lines are centred vertically in the row.
        int y = r.top() + (r.height() - textHeight) / 2;

        // Word, then its badge.
        const QString badge = vocabularyStateLabel(entry);
        const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 2 * kBadgePaddingH;
        const QString word = shownWord(row, wordMetrics, badgeMetrics).shown;
        painter.setFont(wordFont());
        painter.setPen(tokens::textPrimary());
        const QRect wordRect(kPaddingH, y, wordMetrics.horizontalAdvance(word), wordLine);
        painter.drawText(wordRect, Qt::AlignVCenter | Qt::AlignLeft, word);
        // The badge follows the word's right edge after kBadgeGap and is centred vertically in the
        // word line.
        const QRectF badgeRect(wordRect.right() + 1 + kBadgeGap,
                               y + (wordLine - badgeMetrics.height() - 2 * kBadgePaddingV) / 2.0, badgeWidth,
                               badgeMetrics.height() + 2 * kBadgePaddingV);
        QPainterPath capsule;
        // Corner radii of half the height make the badge a capsule.
        capsule.addRoundedRect(badgeRect, badgeRect.height() / 2, badgeRect.height() / 2);
        painter.fillPath(capsule, tokens::whiteWithOpacity(0.055));
        painter.setFont(badgeFont());
        painter.setPen(tokens::textTertiary());
        painter.drawText(badgeRect, Qt::AlignCenter, badge);

        // Detail line, at most two lines.
        y += wordLine + kLineSpacing;
        painter.setFont(tokens::captionFont());
        painter.setPen(tokens::textSecondary());
        // Same two-line split that toolTipAt checks for a cut detail.
        for (const QString &line : detailLines(detail, textWidth, captionShown)) {
            painter.drawText(QRect(kPaddingH, y, textWidth, captionMetrics.lineSpacing()),
                             Qt::AlignVCenter | Qt::AlignLeft, line);
            y += captionMetrics.lineSpacing();
        }

        // The two buttons.
        for (const auto &[rect, symbol] :
             {std::pair{editButtonRect(row), "pencil"}, std::pair{removeButtonRect(row), "trash"}}) {
            QPainterPath frame;
            frame.addRoundedRect(QRectF(rect), 5, 5);
            painter.fillPath(frame, tokens::whiteWithOpacity(0.035));
            platform::SystemSymbols::paint(painter, QRectF(rect), QString::fromLatin1(symbol), 11, QFont::DemiBold,
                                           tokens::textSecondary());
        }
    }

    // The current row while the list has the focus, ringed when the keyboard brought it.
    if (hasFocus() && m_currentRow >= 0) {
        const QRectF current(currentRingRect());
        QPainterPath shape;
        shape.addRoundedRect(current, kRingRadius, kRingRadius);
        painter.fillPath(shape, tokens::whiteWithOpacity(0.045));
        // The faint fill shows the current row whenever the list has the focus; the ring is added
        // only when focusring::isVisible reports that it should show.
        if (focusring::isVisible(this))
            buttonstyles::focusRing(painter, current, kRingRadius);
    }
}

void VocabularyEntryListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const qsizetype row = rowAt(pos.y());
    // Other buttons, and releases off the rows, go to the base class.
    if (event->button() != Qt::LeftButton || row < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool edit = editButtonRect(row).contains(pos);
    const bool remove = removeButtonRect(row).contains(pos);
    // A release elsewhere on a row does nothing and leaves the current row as it was.
    if (!edit && !remove)
        return;
    // The keyboard goes on from the row the pointer acted on.
    if (row != m_currentRow) {
        update(currentRingRect());
        m_currentRow = row;
        m_currentId = m_layout->entries().at(row).id;
        update(currentRingRect());
    }
    // A receiver of the request may delete the list, so the flag is only cleared when the widget
    // still exists.
    QPointer<VocabularyEntryListView> self(this);
    m_handlingClick = true;
    if (edit)
        requestEdit(row);
    else
        requestRemoval(row);
    if (self)
        m_handlingClick = false;
}

void VocabularyEntryListView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The rows are drawn in the token fonts completed by the list's own: measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // The cached metrics are dropped so rowMetrics measures the new fonts before the rows are
        // laid out again.
        m_rowMetrics.reset();
        layoutRows(width());
        updateGeometry();
        update();
    }
}

bool VocabularyEntryListView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The tip of the part under the pointer, gone once the pointer leaves that part.
        auto *help = static_cast<QHelpEvent *>(event);
        const qsizetype row = rowAt(help->pos().y());
        // The tip's area is the row, or the button under the pointer; off the rows it is a null
        // rectangle.
        QRect part = rowRect(row);
        for (const QRect &button : {editButtonRect(row), removeButtonRect(row)}) {
            if (button.contains(help->pos()))
                part = button;
        }
        cuttext::showTipAt(this, *help, toolTipAt(help->pos()), part);
        return true;
    }
    return QWidget::event(event);
}

} // namespace quillmere
