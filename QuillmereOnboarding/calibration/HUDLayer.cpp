/*
 * Draws the run's HUD: a card with a status dot, the upper-cased phase label, the percentage and
 * an optional subtitle, then a progress bar and a line with the seconds left. The colour,
 * percentage, bar fill and seconds all come from hudFrame, which is fed the stored fields and the
 * seconds between secsRemainingBaseTime and a given moment. paintEvent passes the injected clock's
 * current time, while paintHud also accepts any width and moment from a caller. The base class
 * repaints frameRegion on every frame, and setFields repaints that same region.
 */
#include "calibration/HUDLayer.h"

#include "calibration/CalibrationStyle.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quillmere {

namespace {

constexpr qreal kSidePadding = 18;
constexpr qreal kTopRowHeight = 22;
constexpr qreal kRowSpacing = 8;
constexpr qreal kEmptySubtitleHeight = 14;
constexpr qreal kDotSide = 8;
constexpr qreal kLabelGap = 12;
constexpr qreal kCardRadius = 17;
constexpr qreal kBarGap = 10;
constexpr qreal kRemainingGap = 8;

QFont phaseFont()
{
    return calibrationstyle::monospacedFont(14);
}
QFont percentFont()
{
    return calibrationstyle::monospacedFont(16);
}
QFont subtitleFont()
{
    return calibrationstyle::monospacedFont(11);
}
QFont remainingFont()
{
    return calibrationstyle::monospacedFont(12);
}

// The text is elided at the right to the box's width, so a long label or subtitle ends in an
// ellipsis and never runs past its box.
void drawLine(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment alignment)
{
    p.setFont(font);
    p.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

// A null clock falls back to the current UTC time, so m_clock can always be called.
HUDLayer::HUDLayer(const Fields &fields, Clock clock, QWidget *parent)
    : TimelineWidget(parent)
    , m_fields(fields)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

void HUDLayer::setFields(const Fields &fields)
{
    // Fields uses a defaulted ==, so this repaint is skipped only when every member, including the
    // base time and the display label, is unchanged.
    if (fields == m_fields)
        return;
    m_fields = fields;
    update(frameRegion());
}

HudFrame HUDLayer::frameNow() const
{
    // This is the same frame paintHud computes, but taken at the clock's current time.
    return hudFrame(m_fields.secsRemaining, secondsBetween(m_fields.secsRemainingBaseTime, m_clock()),
                    m_fields.totalSecs, m_fields.progressFloor);
}

QRect HUDLayer::frameRegion() const
{
    // Worked example: with a remaining-line font 15 px high, bottom is 16+64+10+5+8+15 = 118. On a
    // 1000 px wide screen the region is x 288, width 424 and height 122, which adds 2 px on each
    // side of the card for the antialiased stroke.
    const qreal bottom =
        kTopInset + kCardHeight + kBarGap + kBarHeight + kRemainingGap + QFontMetricsF(remainingFont()).height();
    return QRectF((width() - kCardWidth) / 2 - 2, 0, kCardWidth + 4, bottom + 4).toAlignedRect();
}

void HUDLayer::paintHud(QPainter &p, qreal width, const QDateTime &now) const
{
    const HudFrame frame = hudFrame(m_fields.secsRemaining, secondsBetween(m_fields.secsRemainingBaseTime, now),
                                    m_fields.totalSecs, m_fields.progressFloor);
    // The painter's state is saved here and restored at the end, so the font, pen, brush and
    // antialiasing set here do not carry over to the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // The card.
    const QRectF card((width - kCardWidth) / 2, kTopInset, kCardWidth, kCardHeight);
    const QPainterPath plate = continuousRoundedRect(card, kCardRadius);
    p.fillPath(plate, tokens::appBackground());
    p.strokePath(plate, calibrationstyle::hairlinePen(tokens::controlBorder()));

    const QString subtitleText = subtitle();
    // An empty subtitle still reserves 14 px. Example: the card's centre is at y 48, so rowTop is
    // 48-(22+8+14)/2 = 26 and the dot's centre is at 37.
    const qreal subtitleHeight = subtitleText.isEmpty() ? kEmptySubtitleHeight : QFontMetricsF(subtitleFont()).height();
    const qreal rowTop = card.center().y() - (kTopRowHeight + kRowSpacing + subtitleHeight) / 2;
    const qreal rowMiddle = rowTop + kTopRowHeight / 2;

    p.setPen(Qt::NoPen);
    p.setBrush(tokens::withOpacity(frame.color, dotOpacity()));
    p.drawEllipse(QRectF(card.left() + kSidePadding, rowMiddle - kDotSide / 2, kDotSide, kDotSide));

    const QString percent = QString::number(frame.percent) + QLatin1Char('%');
    // The percentage is measured first so the phase label can take whatever width remains. Its box
    // is 2 px wider than the text, so right alignment never clips the last glyph.
    const qreal percentWidth = QFontMetricsF(percentFont()).horizontalAdvance(percent);
    const qreal percentLeft = card.right() - kSidePadding - percentWidth;
    drawLine(p, QRectF(percentLeft - 2, rowTop, percentWidth + 2, kTopRowHeight), percent, percentFont(), frame.color,
             Qt::AlignRight);
    // Example: on a 1000 px screen the card starts at 290, so the label starts at 290+18+8+12 =
    // 328 and ends kLabelGap before the percentage.
    const qreal labelLeft = card.left() + kSidePadding + kDotSide + kLabelGap;
    drawLine(p, QRectF(labelLeft, rowTop, percentLeft - kLabelGap - labelLeft, kTopRowHeight),
             m_fields.phaseLabel.toUpper(), phaseFont(), tokens::textSecondary(), Qt::AlignLeft);
    if (!subtitleText.isEmpty())
        drawLine(p,
                 QRectF(card.left() + kSidePadding, rowTop + kTopRowHeight + kRowSpacing,
                        card.width() - 2 * kSidePadding, subtitleHeight),
                 subtitleText, subtitleFont(), tokens::textTertiary(), Qt::AlignHCenter);

    // The bar.
    const QRectF track((width - kBarWidth) / 2, card.bottom() + kBarGap, kBarWidth, kBarHeight);
    p.setPen(Qt::NoPen);
    p.fillPath(continuousRoundedRect(track, kBarHeight / 2), calibrationstyle::whiteLevel(0.098));
    // The fill is progress times the 300 px track, so a progress of 0.5 fills 150 px. A fill of
    // zero draws nothing rather than a zero-width rounded path.
    const qreal fill = frame.progress * kBarWidth;
    if (fill > 0)
        p.fillPath(continuousRoundedRect(QRectF(track.topLeft(), QSizeF(fill, kBarHeight)), kBarHeight / 2),
                   frame.color);

    // The seconds line appears only when the frame carries a value. It is centred across the full
    // width, below the track.
    if (frame.secondsShown) {
        const QString text = QString::number(*frame.secondsShown) + QStringLiteral("s remaining");
        const qreal height = QFontMetricsF(remainingFont()).height();
        drawLine(p, QRectF(0, track.bottom() + kRemainingGap, width, height), text, remainingFont(),
                 tokens::textTertiary(), Qt::AlignHCenter);
    }
    p.restore();
}

void HUDLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintHud(painter, width(), m_clock());
}

} // namespace quillmere
