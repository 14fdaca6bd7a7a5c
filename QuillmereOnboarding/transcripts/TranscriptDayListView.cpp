#include "transcripts/TranscriptDayListView.h"

#include "components/ButtonStyles.h"
#include "components/DesignTokens.h"
#include "transcripts/TranscriptHistoryRowView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmere {
namespace {

constexpr int kDividerHeight = 1;
// The row's fixed parts: padding, header and spacing, as the row lays them out.
constexpr int kRowChrome = 9 + 24 + 5 + 9;
constexpr int kRowTextInset = 24;
constexpr qsizetype kEstimateScanLimit = 4096;

// The key of the n-th entry with an id: the id itself for the first, so that duplicate
// ids in a file still get rows of their own.
QString itemKey(const QString &id, int occurrence)
{
    return occurrence == 0 ? id : id + QChar(0x1F) + QString::number(occurrence);
}

} // namespace

TranscriptDayListView::TranscriptDayListView(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Laid out from the top: a taller or shorter list draws again only what relayout()
    // says changed, not everything on screen.
    setAttribute(Qt::WA_StaticContents);
    m_marginTimer.setSingleShot(true);
    m_marginTimer.setInterval(0);
    connect(&m_marginTimer, &QTimer::timeout, this, &TranscriptDayListView::makeMarginRows);
}

TranscriptDayListView::~TranscriptDayListView()
{
    for (const QPointer<QWidget> &ancestor : std::as_const(m_watched)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
}

void TranscriptDayListView::setSections(QList<TranscriptDaySection> sections)
{
    // The index views the old entries: it goes before they do.
    m_items.clear();
    m_itemIndex.clear();
    m_madeKeys.clear();
    m_sections = std::move(sections);
    qsizetype count = 0;
    for (const TranscriptDaySection &section : std::as_const(m_sections))
        count += section.size();
    m_items.reserve(count);
    m_itemIndex.reserve(count);
    for (int s = 0; s < m_sections.size(); ++s) {
        const TranscriptDaySection &section = m_sections[s];
        for (int i = 0; i < section.size(); ++i) {
            const TranscriptHistoryEntry &entry = section.entry(i);
            // The id and text read below, a few entries on (a day's entries are mostly
            // next to each other in the file).
            if (const qsizetype ahead = section.entryIndexes[i] + kEntryPrefetchDistance;
                ahead < section.history.size()) {
                const TranscriptHistoryEntry &later = std::as_const(section.history)[ahead];
                prefetchForRead(later.id.constData());
                prefetchForRead(later.inserted_text.constData());
                prefetchForRead(later.formatting_output_text.constData());
            }
            QStringView key = entry.id;
            const int index = int(m_items.size());
            // One lookup for the usual, unique id.
            const qsizetype before = m_itemIndex.size();
            int &slot = m_itemIndex[key];
            if (m_itemIndex.size() > before) {
                slot = index;
            } else {
                QString made = entry.id;
                for (int occurrence = 1; m_itemIndex.contains(made); ++occurrence)
                    made = itemKey(entry.id, occurrence);
                m_madeKeys.append(made); // its characters stay where they are
                key = made;
                m_itemIndex.insert(key, index);
            }
            Item &item = m_items.emplace_back();
            item.id = key;
            item.section = s;
            item.indexInSection = i;
            measureText(entry, item);
            item.estimate = estimatedHeight(item, width());
        }
    }
    // Rows whose entries are gone go; the others take their entry as it is now. A row may
    // be inside one of its own actions, so it is let go later.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const auto found = m_itemIndex.constFind(it.key());
        if (found == m_itemIndex.cend()) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
            continue;
        }
        const Item &item = m_items[*found];
        it.value()->setEntry(m_sections[item.section].entry(item.indexInSection));
        ++it;
    }
    m_layoutWidth = width();
    m_fullUpdate = true;
    relayout();
}

TranscriptHistoryRowView *TranscriptDayListView::rowFor(const QString &entryID) const
{
    return m_rows.value(entryID);
}

QList<TranscriptHistoryRowView *> TranscriptDayListView::rows() const
{
    return m_rows.values();
}

QRect TranscriptDayListView::rowGeometry(const QString &entryID) const
{
    const auto found = m_itemIndex.constFind(entryID);
    if (found == m_itemIndex.cend())
        return {};
    const Item &item = m_items[*found];
    return QRect(0, item.y, width(), item.height);
}

int TranscriptDayListView::titleHeight() const
{
    // The title font is a fixed token: measured once, not at every layout and paint.
    static const int height = int(std::ceil(QFontMetricsF(tokens::sectionTitleFont()).height()));
    return height;
}

void TranscriptDayListView::measureText(const TranscriptHistoryEntry &entry, Item &item)
{
    // Only what a guess needs until the row is made and measures itself: the text the row
    // would show, untrimmed, and only its beginning.
    const QString *text = &entry.recognized_text;
    for (const QString *candidate : {&entry.formatting_output_text, &entry.inserted_text}) {
        if (!candidate->isEmpty()) {
            text = candidate;
            break;
        }
    }
    const qsizetype scanned = std::min<qsizetype>(text->size(), kEstimateScanLimit);
    // Line feeds looked for with Qt's vectorised search (this runs for every entry).
    int pieces = 1;
    const QStringView head = QStringView(*text).first(scanned);
    for (qsizetype at = head.indexOf(u'\n'); at >= 0 && pieces <= 3; at = head.indexOf(u'\n', at + 1))
        ++pieces;
    item.scanned = int(scanned);
    item.pieces = quint8(pieces);
    item.tooLong = text->size() > TranscriptHistoryRowView::kExpandCharacterLimit;
}

int TranscriptDayListView::estimatedHeight(const Item &item, int width)
{
    static const QFontMetricsF metrics(tokens::systemFont(12.5, QFont::Normal));
    static const qreal lineHeight = metrics.height();
    static const qreal averageCharWidth = metrics.averageCharWidth();
    static const qreal expandHeight = QFontMetricsF(tokens::captionStrongFont()).height();
    const qreal textWidth = std::max(1, width - kRowTextInset);
    const qreal wrapped = std::ceil(qreal(item.scanned) * averageCharWidth / textWidth);
    const bool expandable = item.pieces > 3 || item.tooLong;
    const int lines = std::clamp(std::max(int(item.pieces), int(wrapped)), 1, 3);
    qreal height = kRowChrome + lines * lineHeight + (lines - 1) * 1.1;
    if (expandable)
        height += 5 + expandHeight;
    return int(std::ceil(height));
}

void TranscriptDayListView::relayout()
{
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    const int w = width();
    const int title = titleHeight();
    if (w != m_layoutWidth) {
        m_fullUpdate = true;
        for (Item &item : m_items)
            item.estimate = estimatedHeight(item, w);
    }
    // Made rows measure themselves; the rest keep their estimate. Only what moved or
    // changed is drawn again, so rows made below the visible area draw nothing.
    QList<int> heights(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        heights[i] = m_items[i].estimate;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const auto found = m_itemIndex.constFind(it.key());
        if (found != m_itemIndex.cend())
            heights[*found] = it.value()->heightForWidth(w);
    }
    int changedFrom = m_fullUpdate ? 0 : std::numeric_limits<int>::max();
    m_sectionGeometry.clear();
    int y = 0;
    int itemIndex = 0;
    for (int s = 0; s < m_sections.size(); ++s) {
        if (s > 0)
            y += kSectionSpacing;
        SectionGeometry geometry;
        geometry.titleY = y;
        y += title + kTitleSpacing;
        geometry.cardTop = y;
        const qsizetype count = m_sections[s].size();
        for (int i = 0; i < count; ++i, ++itemIndex) {
            if (i > 0)
                y += kDividerHeight;
            Item &item = m_items[itemIndex];
            const int height = heights[itemIndex];
            if (changedFrom > y && (item.y != y || item.height != height))
                changedFrom = std::min(item.y, y);
            item.y = y;
            item.height = height;
            y += height;
        }
        geometry.cardBottom = y;
        m_sectionGeometry.append(geometry);
    }
    if (y != m_totalHeight)
        changedFrom = std::min(changedFrom, std::min(y, m_totalHeight));
    m_totalHeight = y;
    m_layoutWidth = w;
    m_fullUpdate = false;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const Item &item = m_items[m_itemIndex.value(it.key())];
        it.value()->setGeometry(0, item.y, w, item.height);
    }
    updateGeometry();
    if (changedFrom < std::numeric_limits<int>::max()) {
        // From the divider above and the card's antialiased edge.
        const int top = std::max(0, changedFrom - 2);
        update(0, top, w, std::max(height(), m_totalHeight) - top);
    }
    m_relayingOut = false;
    realizeVisibleRows();
}

QRect TranscriptDayListView::visibleArea() const
{
    QRect area = rect();
    QPoint offset;
    const QWidget *child = this;
    for (const QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        offset += child->pos();
        area &= QRect(-offset, ancestor->size());
        if (ancestor->isWindow())
            break;
        child = ancestor;
    }
    return area;
}

void TranscriptDayListView::realizeVisibleRows()
{
    // A hidden list has no place to make rows for yet.
    if (!makeRow || m_items.isEmpty() || m_relayingOut || !isVisible())
        return;
    const QRect visible = visibleArea();
    if (visible.isEmpty())
        return;
    const QRect kept = visible.adjusted(0, -4 * kRealizeMargin, 0, 4 * kRealizeMargin);

    // A row far out of view in its initial state is let go.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        TranscriptHistoryRowView *row = it.value();
        const bool initial = !row->isExpanded() && !row->showsCopyConfirmation() && !row->isPlaying();
        if (initial && !row->geometry().intersects(kept) && !row->hasFocus() && !row->isAncestorOf(focusWidget())) {
            row->hide();
            row->deleteLater();
            it = m_rows.erase(it);
            continue;
        }
        ++it;
    }

    // Rows above the visible area are made with it: a height they change would move what
    // is shown. Those below move nothing shown and wait.
    const Made made = makeRows(visible.adjusted(0, -kRealizeMargin, 0, 0), nullptr);
    if (!hasMissingRows(visible.adjusted(0, 0, 0, kRealizeMargin))) {
        m_marginAfterPaint = false;
        m_marginTimer.stop();
    } else if (made.any) {
        m_marginAfterPaint = true;
    } else if (!m_marginAfterPaint) {
        m_marginTimer.start();
    }
    if (made.heightsChanged)
        relayout();
}

bool TranscriptDayListView::hasMissingRows(const QRect &area) const
{
    auto first = std::lower_bound(m_items.cbegin(), m_items.cend(), area.top(),
                                  [](const Item &item, int top) { return item.y + item.height < top; });
    for (auto it = first; it != m_items.cend() && it->y <= area.bottom(); ++it) {
        if (!m_rows.contains(it->id.toString()))
            return true;
    }
    return false;
}

TranscriptDayListView::Made TranscriptDayListView::makeRows(const QRect &area, const QElapsedTimer *clock)
{
    Made made;
    // The first item whose bottom reaches the area, then on while in it.
    auto first = std::lower_bound(m_items.cbegin(), m_items.cend(), area.top(),
                                  [](const Item &item, int top) { return item.y + item.height < top; });
    for (auto it = first; it != m_items.cend() && it->y <= area.bottom(); ++it) {
        const QString id = it->id.toString();
        if (m_rows.contains(id))
            continue;
        if (clock && made.any && clock->nsecsElapsed() >= std::chrono::nanoseconds(m_marginBudget).count()) {
            made.missing = true;
            break;
        }
        TranscriptHistoryRowView *row = makeRow(m_sections[it->section].entry(it->indexInSection), this);
        m_rows.insert(id, row);
        const int height = row->heightForWidth(width());
        row->setGeometry(0, it->y, width(), height);
        row->show();
        made.any = true;
        if (height != it->height)
            made.heightsChanged = true;
    }
    return made;
}

void TranscriptDayListView::makeMarginRows()
{
    m_marginAfterPaint = false;
    if (!makeRow || m_relayingOut)
        return;
    QElapsedTimer clock;
    clock.start();
    const QRect visible = visibleArea();
    if (visible.isEmpty())
        return;
    const Made made = makeRows(visible.adjusted(0, 0, 0, kRealizeMargin), &clock);
    if (made.heightsChanged)
        relayout(); // which asks for the next turn if rows are still missing
    else if (made.missing)
        m_marginTimer.start();
}

int TranscriptDayListView::heightForWidth(int) const
{
    // Laid out at the width it has; a new width comes through resizeEvent.
    return m_totalHeight;
}

QSize TranscriptDayListView::sizeHint() const
{
    return QSize(480, m_totalHeight);
}

QSize TranscriptDayListView::minimumSizeHint() const
{
    return QSize(200, m_totalHeight);
}

bool TranscriptDayListView::event(QEvent *event)
{
    // A row asks for another height (expanded or collapsed, new text).
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

bool TranscriptDayListView::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        realizeVisibleRows();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        break;
    default:
        break;
    }
    return false;
}

void TranscriptDayListView::watchAncestors()
{
    for (const QPointer<QWidget> &ancestor : std::as_const(m_watched)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.append(ancestor);
        if (ancestor->isWindow())
            break;
    }
}

void TranscriptDayListView::showEvent(QShowEvent *)
{
    watchAncestors();
    realizeVisibleRows();
}

void TranscriptDayListView::resizeEvent(QResizeEvent *)
{
    if (width() != m_layoutWidth)
        relayout();
    else
        realizeVisibleRows();
}

void TranscriptDayListView::paintEvent(QPaintEvent *event)
{
    // The rows just made are on screen with this paint: the margin's turn comes next.
    if (m_marginAfterPaint) {
        m_marginAfterPaint = false;
        m_marginTimer.start();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const int title = titleHeight();
    int itemIndex = 0;
    for (int s = 0; s < m_sectionGeometry.size(); ++s) {
        const SectionGeometry &geometry = m_sectionGeometry[s];
        const int count = int(m_sections[s].size());
        if (geometry.titleY > dirty.bottom())
            break;
        if (geometry.cardBottom < dirty.top()) {
            itemIndex += count;
            continue;
        }
        painter.setFont(tokens::sectionTitleFont());
        painter.setPen(tokens::textSecondary());
        painter.drawText(QRectF(0, geometry.titleY, width(), title), Qt::AlignLeft | Qt::AlignVCenter,
                         m_sections[s].title);
        const QRectF card(0, geometry.cardTop, width(), geometry.cardBottom - geometry.cardTop);
        buttonstyles::settingsCardSurfaceBackground(painter, card);
        // Dividers above every row but the first, only where the page is drawn.
        auto it = std::lower_bound(m_items.cbegin() + itemIndex, m_items.cbegin() + itemIndex + count, dirty.top(),
                                   [](const Item &item, int top) { return item.y + item.height < top; });
        for (; it != m_items.cbegin() + itemIndex + count && it->y <= dirty.bottom() + kDividerHeight; ++it) {
            if (it->indexInSection == 0)
                continue;
            painter.fillRect(QRectF(kDividerInset, it->y - kDividerHeight, width() - kDividerInset, kDividerHeight),
                             tokens::hairlineFaint());
        }
        buttonstyles::settingsCardSurfaceStroke(painter, card);
        itemIndex += count;
    }
}

} // namespace quillmere
