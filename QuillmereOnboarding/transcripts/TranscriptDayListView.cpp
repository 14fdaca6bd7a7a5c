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
    setIndex(std::make_shared<const TranscriptDayIndex>(std::move(sections)));
}

void TranscriptDayListView::setIndex(std::shared_ptr<const TranscriptDayIndex> index)
{
    // The rows view the old index's entries: it is let go after they take the new ones.
    const std::shared_ptr<const TranscriptDayIndex> old = std::exchange(m_index, std::move(index));
    if (!m_index)
        m_index = std::make_shared<const TranscriptDayIndex>();
    // Estimated until laid out: relayout() moves only what changed.
    const QList<int> &estimated = estimates(width());
    m_places.resize(m_index->items().size());
    for (qsizetype i = 0; i < m_places.size(); ++i)
        m_places[i] = Place{0, estimated[i]};
    // Rows whose entries are gone go; the others take their entry as it is now. A row may
    // be inside one of its own actions, so it is let go later.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const int found = m_index->indexOf(it.key());
        if (found < 0) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
            continue;
        }
        it.value()->setEntry(m_index->entry(m_index->items()[found]));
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
    const int found = m_index->indexOf(entryID);
    if (found < 0)
        return {};
    const Place &place = m_places[found];
    return QRect(0, place.y, width(), place.height);
}

int TranscriptDayListView::titleHeight() const
{
    // The title font is a fixed token: measured once, not at every layout and paint.
    static const int height = int(std::ceil(QFontMetricsF(tokens::sectionTitleFont()).height()));
    return height;
}

const QList<int> &TranscriptDayListView::estimates(int width) const
{
    static const TranscriptDayIndex::EstimateMetrics metrics = [] {
        const QFontMetricsF text(tokens::systemFont(12.5, QFont::Normal));
        return TranscriptDayIndex::EstimateMetrics{
            .rowChrome = kRowChrome,
            .textInset = kRowTextInset,
            .lineHeight = text.height(),
            .averageCharWidth = text.averageCharWidth(),
            .expandHeight = QFontMetricsF(tokens::captionStrongFont()).height(),
        };
    }();
    return m_index->estimates(width, metrics);
}

void TranscriptDayListView::relayout()
{
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    const int w = width();
    const int title = titleHeight();
    if (w != m_layoutWidth)
        m_fullUpdate = true;
    // Made rows measure themselves; the rest keep their estimate. Only what moved or
    // changed is drawn again, so rows made below the visible area draw nothing.
    QList<int> heights = estimates(w);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const int found = m_index->indexOf(it.key());
        if (found >= 0)
            heights[found] = it.value()->heightForWidth(w);
    }
    const QList<TranscriptDaySection> &sections = m_index->sections();
    int changedFrom = m_fullUpdate ? 0 : std::numeric_limits<int>::max();
    m_sectionGeometry.clear();
    int y = 0;
    int itemIndex = 0;
    for (int s = 0; s < sections.size(); ++s) {
        if (s > 0)
            y += kSectionSpacing;
        SectionGeometry geometry;
        geometry.titleY = y;
        y += title + kTitleSpacing;
        geometry.cardTop = y;
        const qsizetype count = sections[s].size();
        for (int i = 0; i < count; ++i, ++itemIndex) {
            if (i > 0)
                y += kDividerHeight;
            Place &place = m_places[itemIndex];
            const int height = heights[itemIndex];
            if (changedFrom > y && (place.y != y || place.height != height))
                changedFrom = std::min(place.y, y);
            place.y = y;
            place.height = height;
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
        if (const int found = m_index->indexOf(it.key()); found >= 0)
            it.value()->setGeometry(0, m_places[found].y, w, m_places[found].height);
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
    if (!makeRow || m_places.isEmpty() || m_relayingOut || !isVisible())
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
    auto first = std::lower_bound(m_places.cbegin(), m_places.cend(), area.top(),
                                  [](const Place &place, int top) { return place.y + place.height < top; });
    for (auto it = first; it != m_places.cend() && it->y <= area.bottom(); ++it) {
        if (!m_rows.contains(m_index->items()[it - m_places.cbegin()].key.toString()))
            return true;
    }
    return false;
}

TranscriptDayListView::Made TranscriptDayListView::makeRows(const QRect &area, const QElapsedTimer *clock)
{
    Made made;
    // The first item whose bottom reaches the area, then on while in it.
    auto first = std::lower_bound(m_places.cbegin(), m_places.cend(), area.top(),
                                  [](const Place &place, int top) { return place.y + place.height < top; });
    for (auto it = first; it != m_places.cend() && it->y <= area.bottom(); ++it) {
        const TranscriptDayIndex::Item &item = m_index->items()[it - m_places.cbegin()];
        const QString id = item.key.toString();
        if (m_rows.contains(id))
            continue;
        if (clock && made.any && clock->nsecsElapsed() >= std::chrono::nanoseconds(m_marginBudget).count()) {
            made.missing = true;
            break;
        }
        TranscriptHistoryRowView *row = makeRow(m_index->entry(item), this);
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
        const int count = int(m_index->sections()[s].size());
        if (geometry.titleY > dirty.bottom())
            break;
        if (geometry.cardBottom < dirty.top()) {
            itemIndex += count;
            continue;
        }
        painter.setFont(tokens::sectionTitleFont());
        painter.setPen(tokens::textSecondary());
        painter.drawText(QRectF(0, geometry.titleY, width(), title), Qt::AlignLeft | Qt::AlignVCenter,
                         m_index->sections()[s].title);
        const QRectF card(0, geometry.cardTop, width(), geometry.cardBottom - geometry.cardTop);
        buttonstyles::settingsCardSurfaceBackground(painter, card);
        // Dividers above every row but the first, only where the page is drawn.
        const auto first = m_places.cbegin() + itemIndex;
        auto it = std::lower_bound(first, first + count, dirty.top(),
                                   [](const Place &place, int top) { return place.y + place.height < top; });
        for (; it != first + count && it->y <= dirty.bottom() + kDividerHeight; ++it) {
            if (it == first)
                continue;
            painter.fillRect(QRectF(kDividerInset, it->y - kDividerHeight, width() - kDividerInset, kDividerHeight),
                             tokens::hairlineFaint());
        }
        buttonstyles::settingsCardSurfaceStroke(painter, card);
        itemIndex += count;
    }
}

} // namespace quillmere
