/*
 * Draws connected displays as a scaled map of cards and, optionally, a white dot that hops between
 * gaze stops on the active ones. placeDisplayRects turns display frames into card rectangles for a
 * view size; paintCard draws each card from them, and gazeDotPoints, gazeDotTour and
 * gazeDotPosition turn the same rectangles into an ordered list of stops and pick one from the
 * clock. The view caches the cards in a device-pixel backdrop and draws only the dot over it on
 * each paint; a single-shot timer, started on show and stopped on hide, re-arms itself at each
 * stop change. A tooltip gives a card's name whole when the card cuts it.
 */
#include "components/DisplayLayoutPreviewView.h"

#include "components/ContinuousRoundedRect.h"
#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "platform/SystemSymbols.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quillmere {

namespace {

using tokens::withOpacity;

// secondsSinceReferenceDate subtracts these Unix seconds, so dot stops are counted in periods from
// this point rather than from the Unix epoch.
constexpr qint64 kReferenceDateEpoch = 978307200; // 2001-01-01 00:00:00 UTC
// Columns beyond this are thinner than a point on any card; a huge zone count from a
// damaged file must not cost millions of lines or dot stops.
constexpr int kMaxColumns = 256;

// A full card's name and the capsules after it.
QFont fullNameFont()
{
    return tokens::systemFont(11.5, QFont::DemiBold);
}

QFont fullBadgeFont()
{
    return tokens::monospacedFont(9, QFont::DemiBold);
}

QColor white(qreal opacity)
{
    return tokens::whiteWithOpacity(opacity);
}

QColor black(qreal opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

QColor srgb(qreal r, qreal g, qreal b, qreal opacity)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(opacity));
}

int zonesOf(const QHash<QString, int> &counts, const QString &id)
{
    // A display without a count is drawn with 4 zones, which paintCard shows as two columns.
    return counts.value(id, 4);
}

// Draws `text` in a capsule or rounded chip at `topLeft`; returns its width.
qreal paintChip(QPainter &p, const QPointF &topLeft, const QString &text, const QFont &font, const QColor &color,
                qreal padX, qreal padY, const QColor &fill, std::optional<qreal> radius, qreal maxWidth)
{
    const QFontMetricsF metrics(font);
    // The text is elided to the room left after both paddings, and the chip wraps the shown text:
    // 30 px of text with padX 5 is a 40 px chip. Without a radius the chip is a capsule, rounded
    // by half its height.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(maxWidth - 2 * padX, 0.0));
    const QRectF chip(topLeft, QSizeF(metrics.horizontalAdvance(shown) + 2 * padX, metrics.height() + 2 * padY));
    p.fillPath(continuousRoundedRect(chip, radius.value_or(chip.height() / 2)), fill);
    p.setFont(font);
    p.setPen(color);
    p.drawText(chip, Qt::AlignCenter, shown);
    return chip.width();
}

// The capsules after a full card's name.
QStringList cardBadges(const CalibrationConnectedDisplay &display, bool active)
{
    QStringList badges;
    if (display.isPrimary)
        badges << QStringLiteral("MAIN");
    if (!active)
        badges << QStringLiteral("OFF");
    return badges;
}

qreal badgesWidth(const QStringList &badges)
{
    qreal width = 0;
    // Each badge counts its text, paintChip's padding of 5 on each side and the 6 px gap after it;
    // these must stay in step with paintCard's badge loop.
    for (const QString &badge : badges)
        width += QFontMetricsF(fullBadgeFont()).horizontalAdvance(badge) + 10 + 6;
    return width;
}

} // namespace

DisplayLayoutStyleMetrics DisplayLayoutStyleMetrics::of(DisplayLayoutPreviewStyle style, qsizetype displayCount)
{
    // The full style ignores the display count; compact takes 170 for a single display and 228
    // otherwise as its first value, the rest fixed.
    if (style == DisplayLayoutPreviewStyle::full)
        return {248, 18, 18, QSizeF(114, 76), 16, 0.03, 0.08, 14, 1.0, 5, 4, 10, 0.9, 0.8, 28, 10};
    return {displayCount < 2 ? 170.0 : 228.0,
            10,
            3,
            QSizeF(76, 50),
            14,
            0.018,
            0.06,
            10,
            0.9,
            3.5,
            3.5,
            7,
            0.68,
            0.68,
            18,
            7};
}

DisplayLayoutLayout placeDisplayRects(const QList<CalibrationConnectedDisplay> &displays, qreal width, qreal height,
                                      qreal paddingX, qreal paddingY, qreal minimumWidth, qreal minimumHeight)
{
    DisplayLayoutLayout layout;
    if (displays.isEmpty())
        return layout;
    QList<CalibrationConnectedDisplay> sorted = displays;
    sortConnectedDisplays(sorted);

    // In 64 bits: the sums of far-apart frames do not fit in an int.
    qint64 minX = std::numeric_limits<qint64>::max();
    qint64 minY = minX;
    qint64 maxX = std::numeric_limits<qint64>::min();
    qint64 maxY = maxX;
    for (const CalibrationConnectedDisplay &d : sorted) {
        minX = std::min<qint64>(minX, d.originX);
        minY = std::min<qint64>(minY, d.originY);
        maxX = std::max<qint64>(maxX, qint64(d.originX) + d.widthPx);
        maxY = std::max<qint64>(maxY, qint64(d.originY) + d.heightPx);
    }
    const double spanX = double(std::max<qint64>(maxX - minX, 1));
    const double spanY = double(std::max<qint64>(maxY - minY, 1));
    // One scale for both axes keeps each display's shape, and the area left after padding counts
    // as at least 120 on each side. For two 1920×1080 displays side by side in a 560×248 view with
    // 18 padding, the span is 3840×1080 and the scale min(524/3840, 212/1080) ≈ 0.136, so each
    // card is about 262×147.
    const double scale =
        std::min(std::max(width - 2 * paddingX, 120.0) / spanX, std::max(height - 2 * paddingY, 120.0) / spanY);

    QRectF united;
    for (const CalibrationConnectedDisplay &d : sorted) {
        // Origins are taken with y pointing up: the card's top is measured down from maxY, so a
        // display with a larger originY is drawn higher. Cards smaller than the minimum are
        // enlarged and may then overlap.
        const QRectF rect(paddingX + scale * double(d.originX - minX),
                          paddingY + scale * double(maxY - (qint64(d.originY) + d.heightPx)),
                          std::max(d.widthPx * scale, minimumWidth), std::max(d.heightPx * scale, minimumHeight));
        // The first rectangle seeds the union instead of an empty QRectF.
        united = layout.items.isEmpty() ? rect : united.united(rect);
        layout.items.append({d, rect});
    }
    // Centres the union of cards in the view; padding thus only limits the scale, and enlarged
    // cards stay centred as a group.
    const QPointF shift((width - united.width()) / 2 - united.left(), (height - united.height()) / 2 - united.top());
    for (auto &item : layout.items)
        item.rect.translate(shift);
    return layout;
}

QList<QPointF> gazeDotPoints(const QSet<QString> &activeDisplayIDs, const QHash<QString, int> &zoneCountsByDisplay,
                             const QList<DisplayLayoutLayout::Item> &items)
{
    QList<QPointF> points;
    for (const auto &item : items) {
        // Inactive displays get no stops.
        if (!activeDisplayIDs.contains(item.display.displayID))
            continue;
        const auto it = zoneCountsByDisplay.constFind(item.display.displayID);
        // Stop columns: two when the display has no count, else half the count with at least 4
        // zones assumed and at most kMaxColumns. A count of 6 gives 3 columns, so six stops at one
        // sixth, one half and five sixths of the width, on rows at a quarter and three quarters of
        // the height.
        const int c = it == zoneCountsByDisplay.constEnd() ? 2 : std::min(std::max(it.value(), 4) / 2, kMaxColumns);
        const QRectF &r = item.rect;
        for (qreal rowFraction : {0.25, 0.75}) {
            for (int j = 0; j < c; ++j)
                points << QPointF(r.left() + (j + 0.5) * r.width() / c, r.top() + r.height() * rowFraction);
        }
    }
    return gazeDotTour(points);
}

QList<QPointF> gazeDotTour(const QList<QPointF> &points)
{
    const qsizetype n = points.size();
    if (n < 3)
        return points;
    // The step starts past half the count and is raised until it shares no factor with it, so the
    // walk visits every point exactly once while jumping far each time. For 6 points, step 4
    // shares 2, so 5 is used; starting at 2 the order is 2, 1, 0, 5, 4, 3. Fewer than 3 points are
    // returned as they are.
    qsizetype step = n / 2 + 1;
    while (std::gcd(step, n) != 1)
        ++step;
    const qsizetype start = n / 3;
    QList<QPointF> tour;
    tour.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        tour << points.at((start + i * step) % n);
    return tour;
}

std::optional<QPointF> gazeDotPosition(const QList<QPointF> &points, DisplayLayoutPreviewStyle style, double seconds)
{
    if (points.isEmpty() || !std::isfinite(seconds))
        return std::nullopt;
    // Only the period is read, and it does not depend on the display count, hence 0.
    const double period = DisplayLayoutStyleMetrics::of(style, 0).dotPeriod;
    const double k = std::floor(seconds / period);
    const double n = double(points.size());
    const double index = k - n * std::floor(k / n); // non-negative modulo, also before 2001
    // With a period of 1 second, 7.5 seconds gives k = 7 and, for 6 stops, index 1; a negative k
    // such as -1 gives 5. The clamp only guards the cast against rounding.
    return points.at(qsizetype(std::clamp(index, 0.0, n - 1)));
}

QString zoneCountText(int zones, bool isActive)
{
    if (!isActive)
        return QStringLiteral("Inactive");
    return QString::number(zones) + QStringLiteral(" runtime zones");
}

double secondsSinceReferenceDate()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0 - double(kReferenceDateEpoch);
}

DisplayLayoutPreviewView::DisplayLayoutPreviewView(QList<CalibrationConnectedDisplay> displays,
                                                   QSet<QString> activeDisplayIDs,
                                                   QHash<QString, int> zoneCountsByDisplay, bool showsAnimatedDot,
                                                   DisplayLayoutPreviewStyle style,
                                                   std::optional<qreal> preferredHeight, QWidget *parent)
    : QWidget(parent)
    , m_displays(std::move(displays))
    , m_activeDisplayIDs(std::move(activeDisplayIDs))
    , m_zoneCountsByDisplay(std::move(zoneCountsByDisplay))
    , m_showsAnimatedDot(showsAnimatedDot)
    , m_style(style)
    , m_preferredHeight(preferredHeight)
    , m_metrics(DisplayLayoutStyleMetrics::of(style, m_displays.size()))
{
    // A negative, infinite or NaN height is dropped in favour of the style's default height.
    if (m_preferredHeight && !(std::isfinite(*m_preferredHeight) && *m_preferredHeight >= 0))
        m_preferredHeight.reset();
    setFixedHeight(int(std::ceil(m_preferredHeight.value_or(m_metrics.defaultHeight))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_dotTimer.setSingleShot(true);
    connect(&m_dotTimer, &QTimer::timeout, this, [this] {
        update();
        // The next stop, but never sooner than the style's redraw interval.
        const double period = m_metrics.dotPeriod;
        const double now = secondsSinceReferenceDate();
        // Waits for the next period boundary: with a period of 2 seconds and the clock at 101.5,
        // the next stop is 0.5 seconds away; a longer redraw interval delays it to that interval.
        const double untilNext = period - std::fmod(now, period);
        m_dotTimer.start(int(std::ceil(std::max(untilNext, m_metrics.redrawInterval) * 1000)));
    });
}

DisplayLayoutLayout DisplayLayoutPreviewView::layoutFor(const QSizeF &size) const
{
    return placeDisplayRects(m_displays, size.width(), size.height(), m_metrics.paddingX, m_metrics.paddingY,
                             m_metrics.minimumCard.width(), m_metrics.minimumCard.height());
}

DisplayLayoutLayout DisplayLayoutPreviewView::layout() const
{
    return layoutFor(size());
}

QList<QPointF> DisplayLayoutPreviewView::dotStops() const
{
    // Stops for the current widget size, the same ones paintDot computes when painting at that
    // size.
    return gazeDotPoints(m_activeDisplayIDs, m_zoneCountsByDisplay, layout().items);
}

QSize DisplayLayoutPreviewView::sizeHint() const
{
    return QSize(560, height());
}

QSize DisplayLayoutPreviewView::minimumSizeHint() const
{
    return QSize(0, height());
}

void DisplayLayoutPreviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs only when a dot is shown and at least one active display gives a stop;
    // otherwise no redraws are scheduled.
    if (m_showsAnimatedDot && !dotStops().isEmpty())
        m_dotTimer.start(int(std::ceil(m_metrics.redrawInterval * 1000)));
}

void DisplayLayoutPreviewView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_dotTimer.stop();
}

void DisplayLayoutPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The device really painted on: an image of another scale when the view is rendered.
    const QPaintDevice *target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : this;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The cards are redrawn only when the pixel size or the scale changes. A 560×248 view at ratio
    // 2 caches a 1120×496 pixmap.
    if (m_backdrop.size() != pixels || m_backdrop.devicePixelRatio() != ratio) {
        QPixmap backdrop(pixels);
        backdrop.setDevicePixelRatio(ratio);
        backdrop.fill(Qt::transparent);
        QPainter backdropPainter(&backdrop);
        paintBackdrop(backdropPainter, size());
        backdropPainter.end();
        m_backdrop = backdrop;
    }
    painter.drawPixmap(0, 0, m_backdrop);
    // The dot changes with the clock, so it is drawn fresh on every paint.
    paintDot(painter, size(), secondsSinceReferenceDate());
}

void DisplayLayoutPreviewView::paintPreview(QPainter &p, const QSizeF &size, double seconds) const
{
    // The same picture as paintEvent, without the cache and at a given time, into any painter.
    paintBackdrop(p, size);
    paintDot(p, size, seconds);
}

void DisplayLayoutPreviewView::paintBackdrop(QPainter &p, const QSizeF &size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Insets the outline by half the 0.9 stroke so the whole line stays inside the view.
    const QPainterPath canvas =
        continuousRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.45, 0.45, -0.45, -0.45), m_metrics.canvasRadius);
    p.fillPath(canvas, white(m_metrics.canvasFillOpacity));
    p.strokePath(canvas, QPen(white(m_metrics.canvasStrokeOpacity), 0.9));
    for (const auto &item : layoutFor(size).items)
        paintCard(p, item);
    p.restore();
}

void DisplayLayoutPreviewView::paintDot(QPainter &p, const QSizeF &size, double seconds) const
{
    if (!m_showsAnimatedDot)
        return;
    // Stops are recomputed from the given size, so they match the cards drawn at that size.
    const auto stop = gazeDotPosition(gazeDotPoints(m_activeDisplayIDs, m_zoneCountsByDisplay, layoutFor(size).items),
                                      m_style, seconds);
    if (!stop)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal halo = m_metrics.haloDiameter / 2;
    const qreal core = m_metrics.coreDiameter / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.18));
    p.drawEllipse(*stop, halo, halo);
    QRadialGradient glow(*stop, core + 8);
    // The glow is solid from the centre to the core's edge, then fades to nothing 8 px beyond:
    // with a core radius of 5 the fade starts at 5/13 of the gradient.
    glow.setColorAt(core / (core + 8), white(0.34));
    glow.setColorAt(1, white(0));
    p.setBrush(glow);
    p.drawEllipse(*stop, core + 8, core + 8);
    p.setBrush(Qt::white);
    p.drawEllipse(*stop, core, core);
    p.restore();
}

QString DisplayLayoutPreviewView::shownName(const DisplayLayoutLayout::Item &item) const
{
    const CalibrationConnectedDisplay &d = item.display;
    if (m_style == DisplayLayoutPreviewStyle::full) {
        // Must match paintCard: the full card's content is inset 10 on each side and the badges
        // take their width after the name; compact chips sit 7 in from each side with 6 padding.
        const qreal content = item.rect.width() - 20;
        const qreal room =
            std::max(content - badgesWidth(cardBadges(d, m_activeDisplayIDs.contains(d.displayID))), 0.0);
        return QFontMetricsF(fullNameFont()).elidedText(d.displayName, Qt::ElideRight, room);
    }
    // The chip's room, less its padding.
    const qreal room = std::max(std::max(item.rect.width() - 14, 0.0) - 2 * 6, 0.0);
    return QFontMetricsF(tokens::systemFont(10.25, QFont::DemiBold)).elidedText(d.displayName, Qt::ElideRight, room);
}

bool DisplayLayoutPreviewView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The card under the pointer, its name whole when the card cuts it.
        const auto *help = static_cast<QHelpEvent *>(event);
        for (const auto &item : layout().items) {
            // Only a card whose name is cut answers, and the tip stays up while the pointer is
            // within that card.
            if (item.rect.contains(help->pos()) && shownName(item) != item.display.displayName) {
                cuttext::showTipAt(this, *help, item.display.displayName, item.rect.toAlignedRect());
                return true;
            }
        }
        // Elsewhere any tip is hidden, and the event still goes on to QWidget.
        cuttext::showTipAt(this, *help, QString());
    }
    return QWidget::event(event);
}

void DisplayLayoutPreviewView::paintCard(QPainter &p, const DisplayLayoutLayout::Item &item) const
{
    const CalibrationConnectedDisplay &d = item.display;
    const bool active = m_activeDisplayIDs.contains(d.displayID);
    const int zones = zonesOf(m_zoneCountsByDisplay, d.displayID);
    // Fewer than 2 zones is one column, else half the zones up to kMaxColumns: 6 zones draw dashed
    // lines at one and two thirds of the width.
    const int columns = zones < 2 ? 1 : std::min(zones / 2, kMaxColumns);
    const QRectF card = item.rect;

    p.save();
    p.setOpacity(active ? 1.0 : 0.72);
    const QPainterPath body = continuousRoundedRect(card, m_metrics.cardRadius);
    QLinearGradient gradient(card.topLeft(), card.bottomLeft());
    gradient.setColorAt(0, white(active ? 0.07 : 0.03));
    gradient.setColorAt(1, white(active ? 0.03 : 0.015));
    p.fillPath(body, gradient);
    p.strokePath(body, QPen(active ? withOpacity(tokens::successGreen(), 0.42) : white(0.10), active ? 1.3 : 0.9));

    p.save();
    p.setClipPath(body);
    QPen dashed(white(active ? 0.16 : 0.08), m_metrics.gridLineWidth, Qt::CustomDashLine, Qt::FlatCap);
    // Qt reads dash lengths in units of the pen width, so the lengths in points are divided by it.
    dashed.setDashPattern({m_metrics.dashOn / m_metrics.gridLineWidth, m_metrics.dashOff / m_metrics.gridLineWidth});
    p.setPen(dashed);
    for (int i = 1; i < columns; ++i) {
        const qreal x = card.left() + card.width() * i / columns;
        p.drawLine(QPointF(x, card.top()), QPointF(x, card.bottom()));
    }
    p.drawLine(QPointF(card.left(), card.center().y()), QPointF(card.right(), card.center().y()));
    if (m_style == DisplayLayoutPreviewStyle::compact) {
        // Replaces the card clip with the same rectangle at a 10 radius for the zone windows.
        p.setClipPath(continuousRoundedRect(card, 10));
        paintZoneWindows(p, card, zones, columns, active);
    }
    p.restore();

    if (m_style == DisplayLayoutPreviewStyle::full) {
        const QRectF content = card.adjusted(10, 10, -10, -10);
        const QFont nameFont = fullNameFont();
        const QFont badgeFont = fullBadgeFont();
        const QFontMetricsF nameMetrics(nameFont);
        const qreal badgeHeight = QFontMetricsF(badgeFont).height() + 4;
        const qreal headerHeight = std::max(nameMetrics.height(), badgeHeight);
        const QStringList badges = cardBadges(d, active);
        const qreal nameWidth = std::max(content.width() - badgesWidth(badges), 0.0);
        const QString name = shownName(item);
        p.setFont(nameFont);
        p.setPen(tokens::textPrimary());
        p.drawText(QRectF(content.left(), content.top(), nameWidth, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   name);
        // Badges start 6 after the name's actual advance, and each chip is limited to the width
        // left before the content's right edge.
        qreal x = content.left() + nameMetrics.horizontalAdvance(name) + 6;
        for (const QString &badge : badges) {
            x += paintChip(p, QPointF(x, content.top() + (headerHeight - badgeHeight) / 2), badge, badgeFont,
                           tokens::textTertiary(), 5, 2, white(0.07), std::nullopt, content.right() - x) +
                 6;
        }
        const QFont zoneFont = tokens::monospacedFont(10, QFont::Medium);
        p.setFont(zoneFont);
        p.setPen(active ? withOpacity(tokens::successGreen(), 0.94) : tokens::textTertiary());
        p.drawText(
            QRectF(content.left(), content.top() + headerHeight + 6, content.width(), QFontMetricsF(zoneFont).height()),
            Qt::AlignLeft | Qt::AlignVCenter, zoneCountText(zones, active));
        const QFont resolutionFont = tokens::monospacedFont(9.5);
        const qreal resolutionHeight = QFontMetricsF(resolutionFont).height();
        p.setFont(resolutionFont);
        p.setPen(withOpacity(tokens::textTertiary(), active ? 1.0 : 0.75));
        p.drawText(QRectF(content.left(), content.bottom() - resolutionHeight, content.width(), resolutionHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(d.widthPx) + QLatin1Char('x') + QString::number(d.heightPx));
    } else {
        // Compact cards show only a name chip, 7 in from the top-left corner.
        paintChip(p, card.topLeft() + QPointF(7, 7), shownName(item), tokens::systemFont(10.25, QFont::DemiBold),
                  tokens::textPrimary(), 6, 3, black(0.32), 6.0, std::max(card.width() - 14, 0.0));
    }
    p.restore();
}

void DisplayLayoutPreviewView::paintZoneWindows(QPainter &p, const QRectF &card, int zones, int columns,
                                                bool active) const
{
    static const char *const kSymbols[] = {
        "terminal", "bubble.left.and.bubble.right", "doc.text", "globe", "envelope", "calendar", "magnifyingglass",
        "note.text"};
    const qreal w = card.width();
    const qreal h = card.height();
    // The gaps around each cell are a small share of the column width and the half height, kept
    // between 2.5 and 5.5 or 6; cells never shrink below 26×20, even if they then overlap.
    const qreal hx = std::clamp(w / columns * 0.055, 2.5, 5.5);
    const qreal hy = std::clamp(h / 2 * 0.07, 2.5, 6.0);
    const qreal cellW = std::max(w / columns - 2 * hx, 26.0);
    const qreal cellH = std::max(h / 2 - 2 * hy, 20.0);
    // A count beyond what two rows can show draws its extra rows below the card, where
    // the clip hides them; stop there rather than drawing thousands of hidden cells.
    const int drawn = std::clamp(zones, 0, 3 * columns);
    for (int i = 0; i < drawn; ++i) {
        // Cells fill the columns left to right, then move down a row half the card tall: with 3
        // columns, zone 4 is row 1, column 1.
        const QPointF centre(card.left() + w * ((i % columns) + 0.5) / columns,
                             card.top() + h * (qreal(i / columns) + 0.5) / 2);
        const QRectF cell(centre.x() - cellW / 2, centre.y() - cellH / 2, cellW, cellH);
        const QPainterPath shape = continuousRoundedRect(cell, 7);
        p.fillPath(shape, black(active ? 0.18 : 0.1));

        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        // The title bar holds the three 2.1-point dots with a 2.5 margin above and below them.
        const qreal titleHeight = 2.1 + 2 * 2.5;
        p.fillRect(QRectF(cell.left(), cell.top(), cell.width(), titleHeight), black(active ? 0.24 : 0.14));
        const QColor dots[] = {srgb(0.95, 0.30, 0.25, 0.5), srgb(0.95, 0.75, 0.25, 0.46), srgb(0.30, 0.80, 0.30, 0.46)};
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 3; ++k) {
            p.setBrush(dots[k]);
            p.drawEllipse(QRectF(cell.left() + 2.5 + k * (2.1 + 2.5), cell.top() + 2.5, 2.1, 2.1));
        }
        const qreal symbolSize = std::min(cellH * 0.28, 11.0);
        const qreal symbolSide = platform::SystemSymbols::glyphSide(symbolSize);
        const qreal barsPadding = std::min(cellH * 0.14, 8.0);
        const qreal barsHeight = 2 + 3 + 2 + barsPadding;
        // Three flexible spaces share what the title, symbol and bars leave.
        const qreal gap = std::max((cellH - titleHeight - symbolSide - barsHeight) / 3, 0.0);
        const qreal symbolTop = cell.top() + titleHeight + gap;
        // Symbols repeat every eight zones.
        platform::SystemSymbols::paint(p, QRectF(centre.x() - symbolSide / 2, symbolTop, symbolSide, symbolSide),
                                       QString::fromLatin1(kSymbols[i % 8]), symbolSize, QFont::Medium,
                                       withOpacity(tokens::textTertiary(), active ? 0.4 : 0.2));
        const qreal barsTop = symbolTop + symbolSide + gap;
        const qreal first = std::max(cellW * 0.42, 10.0);
        const qreal second = std::max(cellW * 0.28, 8.0);
        p.fillPath(continuousRoundedRect(QRectF(centre.x() - first / 2, barsTop, first, 2), 1.5),
                   white(active ? 0.12 : 0.06));
        p.fillPath(continuousRoundedRect(QRectF(centre.x() - second / 2, barsTop + 5, second, 2), 1.5),
                   white(active ? 0.08 : 0.04));
        p.restore();
        // The outline is stroked after the restore so the cell clip does not cut it.
        p.strokePath(shape, QPen(white(active ? 0.08 : 0.035), 0.75));
    }
}

} // namespace quillmere
