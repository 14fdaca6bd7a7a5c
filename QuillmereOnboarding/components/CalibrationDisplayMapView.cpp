/*
 * Builds the monitor picker: a fixed-height widget holding a scroll area with hidden bars, whose
 * inner row carries one clickable card per connected display, plus a thin floating scroll bar that
 * mirrors the area's horizontal bar. The constructor creates the cards in sorted order, labels
 * each against the primary display and routes clicks to toggleRequested; setActiveDisplayIDs
 * restyles the cards. Every resize reruns layoutCards, which sizes the row, centres the cards and
 * places the bar. An event filter on the viewport turns wheel motion into sideways scrolling. Each
 * card paints its own two rows: symbol and name, then kind, position and resolution.
 */
#include "components/CalibrationDisplayMapView.h"

#include "components/AccessibleValue.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "platform/SystemSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

using tokens::withOpacity;

// Opacity of the whole painted card, with its fill, text and focus ring, while it is not active.
constexpr qreal kInactiveOpacity = 0.68;
constexpr int kBarHeight = 6;
// Gap in pixels between the floating bar and the widget's bottom edge.
constexpr int kBarBottomInset = 3;

QColor white(qreal opacity)
{
    return tokens::whiteWithOpacity(opacity);
}

} // namespace

// Cards fill the width inside the padding but are never narrower than 220. A single card is capped
// at 340; two or more split the space in halves capped at 270. With a 600-wide widget, padding 12
// and spacing 10, the base is 576, so a single card is 340 and several cards are min(283, 270) =
// 270. At width 0, every count gives 220.
qreal displayMapCardWidth(qreal widgetWidth, qsizetype count, qreal canvasPadding, qreal cardSpacing)
{
    const qreal base = std::max(widgetWidth - 2 * canvasPadding, 220.0);
    if (count <= 1)
        return std::min(base, 340.0);
    return std::min(std::max((base - cardSpacing) / 2, 220.0), 270.0);
}

QString displayPositionLabel(const CalibrationConnectedDisplay &display,
                             const QList<CalibrationConnectedDisplay> &displays)
{
    if (display.isPrimary)
        return QStringLiteral("Main");
    const auto primary = std::find_if(displays.begin(), displays.end(),
                                      [](const CalibrationConnectedDisplay &d) { return d.isPrimary; });
    // With no primary display in the list there is nothing to compare against.
    if (primary == displays.end())
        return QStringLiteral("External");
    // Centres in doubles: integer sums of far-apart frames must not overflow.
    const auto centre = [](const CalibrationConnectedDisplay &d) {
        return QPointF(double(d.originX) + double(d.widthPx) / 2, double(d.originY) + double(d.heightPx) / 2);
    };
    const QPointF a = centre(display);
    const QPointF b = centre(*primary);
    const double dx = std::abs(a.x() - b.x());
    const double dy = std::abs(a.y() - b.y());
    // The axis with the larger centre offset decides. E.g. a 1920×1080 display at (1920, 0) beside
    // a primary at (0, 0) has centres 1920 apart horizontally and 0 apart vertically, which gives
    // "Right of main". Equal offsets fall through to the vertical test.
    if (dy < dx)
        return a.x() - b.x() < 0 ? QStringLiteral("Left of main") : QStringLiteral("Right of main");
    // When neither axis is offset by more than one unit, as with two displays that share a centre,
    // the label stays "External".
    if (dy > 1)
        return a.y() - b.y() < 0 ? QStringLiteral("Below main") : QStringLiteral("Above main");
    return QStringLiteral("External");
}

DisplayMapCard::DisplayMapCard(const CalibrationConnectedDisplay &display, QString positionLabel, bool isOnly,
                               QWidget *parent)
    : ClickableSurface(parent)
    , m_display(display)
    , m_positionLabel(std::move(positionLabel))
    , m_isOnly(isOnly)
{
    // The empty value is replaced by the setActive(false) call below, which also sets the tooltip.
    setAccessibleValue(this, QString());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(display.displayName);
    setActive(false);
}

void DisplayMapCard::setActive(bool active)
{
    m_active = active;
    setAccessibleValue(this, active ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    // The tooltip names what a click would do; a lone display instead says it is the only one,
    // because clicks on it are ignored.
    setToolTip(m_display.displayName + QStringLiteral(". ") +
               (m_isOnly ? QStringLiteral("Only monitor connected")
                : active ? QStringLiteral("Exclude this monitor")
                         : QStringLiteral("Include this monitor")));
    update();
}

void DisplayMapCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_active ? 1.0 : kInactiveOpacity);
    const QRectF bounds = QRectF(rect());
    const qreal lineWidth = m_active ? 1.2 : 0.8;
    // The stroke is thicker when the card is active, and the shape is inset by half the line width
    // so the stroke lies wholly inside the card.
    const QPainterPath shape =
        continuousRoundedRect(bounds.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2), 6);
    p.fillPath(shape, m_active ? withOpacity(tokens::appBackground(), 0.97) : white(0.018));
    p.strokePath(shape, QPen(m_active ? withOpacity(tokens::successGreen(), 0.56) : white(0.08), lineWidth));
    if (focusring::isVisible(this)) {
        p.strokePath(continuousRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), 5), focusRingPen());
    }

    const QFont nameFont = tokens::systemFont(11.5, QFont::DemiBold);
    const QFont kindFont = tokens::systemFont(10, QFont::Medium);
    const QFont positionFont = tokens::systemFont(10, QFont::Normal);
    const QFont resolutionFont = tokens::monospacedFont(9.25);
    const qreal symbolSide = platform::SystemSymbols::glyphSide(12);
    const qreal statusSide = platform::SystemSymbols::glyphSide(13);
    // Each row is as tall as its tallest item, and the two rows, with an 8 gap between them, are
    // centred vertically in the card.
    const qreal row1 = std::max({symbolSide, statusSide, QFontMetricsF(nameFont).height()});
    const qreal row2 = std::max({QFontMetricsF(kindFont).height(), QFontMetricsF(resolutionFont).height()});
    const qreal top = (bounds.height() - row1 - 8 - row2) / 2;
    const qreal left = 10;
    const qreal right = bounds.width() - 10;

    // Row 1: symbol, name, flexible space (at least 4), status symbol.
    const qreal c1 = top + row1 / 2;
    platform::SystemSymbols::paint(p, QRectF(left, c1 - symbolSide / 2, symbolSide, symbolSide),
                                   m_display.isPrimary ? QStringLiteral("laptopcomputer") : QStringLiteral("display"),
                                   12, QFont::DemiBold, m_active ? tokens::textSecondary() : tokens::textTertiary());
    platform::SystemSymbols::paint(p, QRectF(right - statusSide, c1 - statusSide / 2, statusSide, statusSide),
                                   m_active ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 13,
                                   QFont::DemiBold, m_active ? tokens::successGreen() : tokens::textTertiary());
    const qreal nameLeft = left + symbolSide + 7;
    // The name gets the space between the symbol plus a 7 gap and the status symbol less its 4 and
    // 7 gaps. That width is never negative, and the name is elided to fit.
    const qreal nameWidth = std::max(right - statusSide - 4 - 7 - nameLeft, 0.0);
    p.setFont(nameFont);
    p.setPen(m_active ? tokens::textPrimary() : tokens::textTertiary());
    p.drawText(QRectF(nameLeft, c1 - row1 / 2, nameWidth, row1), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(m_display.displayName, Qt::ElideRight, nameWidth));

    // Row 2: kind, position, flexible space (at least 6), resolution.
    const QRectF r2(left, top + row1 + 8, right - left, row2);
    const QString resolution =
        QString::number(m_display.widthPx) + QStringLiteral(" x ") + QString::number(m_display.heightPx);
    const qreal resolutionWidth = QFontMetricsF(resolutionFont).horizontalAdvance(resolution);
    p.setFont(resolutionFont);
    p.setPen(tokens::textTertiary());
    // The resolution is drawn right-aligned first; limit then keeps the kind and position texts a
    // 6 gap short of it.
    p.drawText(r2, Qt::AlignRight | Qt::AlignVCenter, resolution);
    qreal x = r2.left();
    const qreal limit = r2.right() - resolutionWidth - 6;
    // Draws s at x, elided to whatever room is left before limit, then moves x past the shown text
    // plus 6, so a later text gets less room or none.
    auto text = [&](const QString &s, const QFont &font, const QColor &color) {
        const QFontMetricsF metrics(font);
        const qreal available = std::max(limit - x, 0.0);
        const QString shown = metrics.elidedText(s, Qt::ElideRight, available);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(x, r2.top(), available, r2.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += metrics.horizontalAdvance(shown) + 6;
    };
    text(m_display.isPrimary ? QStringLiteral("Main display") : QStringLiteral("External display"), kindFont,
         m_active ? tokens::textSecondary() : tokens::textTertiary());
    // Only external displays show their position label after the kind.
    if (!m_display.isPrimary)
        text(m_positionLabel, positionFont, tokens::textTertiary());
}

CalibrationDisplayMapView::CalibrationDisplayMapView(QList<CalibrationConnectedDisplay> displays,
                                                     QSet<QString> activeDisplayIDs, qreal mapHeight, qreal cardHeight,
                                                     qreal cardSpacing, qreal canvasPadding, QWidget *parent)
    : QWidget(parent)
    , m_displays(std::move(displays))
    , m_activeDisplayIDs(std::move(activeDisplayIDs))
    , m_mapHeight(mapHeight)
    , m_cardHeight(cardHeight)
    , m_cardSpacing(cardSpacing)
    , m_canvasPadding(canvasPadding)
{
    // The height is fixed to the map height rounded up, with negative heights clamped to 0; only
    // the width stretches.
    setFixedHeight(int(std::ceil(std::max(m_mapHeight, 0.0))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_scroll = new QScrollArea(this);
    // The cards take the focus; the area around them is no Tab stop of its own.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is sized by layoutCards rather than by the scroll area.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_scroll->setWidget(m_row);
    // setWidget turns the fill on; the picker's own background shows through instead.
    m_row->setAutoFillBackground(false);
    // Wheel events on the viewport pass through eventFilter before the area scrolls.
    m_scroll->viewport()->installEventFilter(this);

    // The area's own bar is hidden (it would take the cards' height); this thin one
    // floats in the margin under the cards and mirrors it.
    m_bar = new QScrollBar(Qt::Horizontal, this);
    m_bar->setObjectName(QStringLiteral("displayMapScrollBar"));
    m_bar->setCursor(Qt::ArrowCursor);
    m_bar->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { background: transparent; height: %1px; margin: 0; border: none; }"
                       "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 72); border-radius: %2px; "
                       "min-width: 28px; }"
                       "QScrollBar::handle:horizontal:hover { background: rgba(255, 255, 255, 110); }"
                       "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
                       "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
            .arg(kBarHeight)
            .arg(kBarHeight / 2));
    QScrollBar *areaBar = m_scroll->horizontalScrollBar();
    // The floating bar copies the area bar's range and shows only when there is something to
    // scroll.
    connect(areaBar, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        m_bar->setRange(minimum, maximum);
        m_bar->setVisible(maximum > minimum);
    });
    // Values are mirrored both ways. A slider emits valueChanged only when its value actually
    // changes, so the pair settles after one round.
    connect(areaBar, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
    connect(m_bar, &QScrollBar::valueChanged, areaBar, &QScrollBar::setValue);
    m_bar->hide();

    QList<CalibrationConnectedDisplay> sorted = m_displays;
    sortConnectedDisplays(sorted);
    // Decided from the given list: with a single display, every click is ignored.
    const bool isOnly = m_displays.size() == 1;
    for (const CalibrationConnectedDisplay &display : sorted) {
        auto *card = new DisplayMapCard(display, displayPositionLabel(display, m_displays), isOnly, m_row);
        card->setActive(m_activeDisplayIDs.contains(display.displayID));
        connect(card, &QAbstractButton::clicked, this, [this, card, isOnly] {
            if (!isOnly)
                emit toggleRequested(card->display());
        });
        m_cards << card;
    }
}

void CalibrationDisplayMapView::setActiveDisplayIDs(const QSet<QString> &ids)
{
    m_activeDisplayIDs = ids;
    // Cards are matched by display id; ids that have no card are kept but change nothing.
    for (DisplayMapCard *card : std::as_const(m_cards))
        card->setActive(ids.contains(card->display().displayID));
}

qreal CalibrationDisplayMapView::cardWidth() const
{
    // Uses the widget's current width, so the result changes with each resize.
    return displayMapCardWidth(width(), m_displays.size(), m_canvasPadding, m_cardSpacing);
}

QSize CalibrationDisplayMapView::sizeHint() const
{
    // Width 0 yields the minimum card width of 220, so the hint is a row of minimum cards plus
    // padding; two cards with padding 12 and spacing 10 ask for 24 + 440 + 10 = 474.
    const qreal card = displayMapCardWidth(0, m_displays.size(), m_canvasPadding, m_cardSpacing);
    const qreal row =
        2 * m_canvasPadding + m_cards.size() * card + std::max<qsizetype>(m_cards.size() - 1, 0) * m_cardSpacing;
    return QSize(int(std::ceil(row)), int(std::ceil(m_mapHeight)));
}

void CalibrationDisplayMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

bool CalibrationDisplayMapView::eventFilter(QObject *watched, QEvent *event)
{
    // A plain mouse wheel turns vertically: the row scrolls sideways with it.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Pixel deltas, such as a trackpad sends, are used as they are. Angle deltas are scaled by
        // the single step, so a 120 notch with 270-wide cards (a step of 68) moves 120 × 68 / 40 =
        // 204. The horizontal component wins whenever it is non-zero.
        const int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                           : (angle.x() != 0 ? angle.x() : angle.y()) * bar->singleStep() / 40;
        // The event is consumed only when the row overflows; otherwise the wheel goes on to the
        // page as usual.
        if (bar->maximum() > bar->minimum() && delta != 0) {
            // A positive delta moves the row back toward its start.
            bar->setValue(bar->value() - delta);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CalibrationDisplayMapView::layoutCards()
{
    m_scroll->setGeometry(rect());
    const qreal w = width();
    const qreal h = height();
    const qreal card = cardWidth();
    const qsizetype n = m_cards.size();
    const qreal cardsWidth = n * card + std::max<qsizetype>(n - 1, 0) * m_cardSpacing;
    // The row is at least as wide as the widget so the cards can be centred in it. E.g. at width
    // 600, two 270 cards span 550, the row is 600 and the first card starts at 12 + (576 − 550) /
    // 2 = 25. Three cards span 830, so the row is 854, it overflows and the first card starts at
    // 12.
    const qreal rowWidth = std::max(w, cardsWidth + 2 * m_canvasPadding);
    m_row->resize(int(std::ceil(rowWidth)), int(h));
    // The bar spans the width between the paddings and sits kBarBottomInset above the bottom edge.
    m_bar->setGeometry(int(m_canvasPadding), height() - kBarHeight - kBarBottomInset,
                       std::max(0, width() - 2 * int(m_canvasPadding)), kBarHeight);
    m_bar->setPageStep(width());
    // The single step is a quarter card, rounded up, and is shared with the area bar so that wheel
    // steps and bar steps match.
    m_bar->setSingleStep(int(std::ceil(card / 4)));
    m_scroll->horizontalScrollBar()->setSingleStep(m_bar->singleStep());
    // Keeps the floating bar stacked above the scroll area so it stays visible and clickable.
    m_bar->raise();
    // The cards are centred in the row; a row wider than the widget scrolls.
    qreal x = m_canvasPadding + (rowWidth - 2 * m_canvasPadding - cardsWidth) / 2;
    const qreal y = (h - m_cardHeight) / 2;
    for (DisplayMapCard *c : std::as_const(m_cards)) {
        // toAlignedRect rounds the fractional geometry out to whole pixels.
        c->setGeometry(QRectF(x, y, card, m_cardHeight).toAlignedRect());
        x += card + m_cardSpacing;
    }
}

void CalibrationDisplayMapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rect is inset by 0.4, half of the 0.8 stroke, so the border lies wholly inside the
    // widget.
    const QPainterPath background = continuousRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 8);
    p.fillPath(background, white(0.022));
    p.strokePath(background, QPen(white(0.07), 0.8));
}

} // namespace quillmere
