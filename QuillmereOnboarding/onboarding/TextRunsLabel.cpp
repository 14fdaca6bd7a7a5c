/*
 * Draws one line of styled runs, shrinking every run's point size by one common scale until the
 * line fits or the minimum scale is reached, then eliding whatever still overflows. naturalWidth
 * sums the runs' advances at a given scale, and fittedScale derives the scale from the current
 * width. paintEvent and showWholeText both use fittedScale, so what is drawn and whether the
 * tooltip holds the whole text agree. Setting runs, setting the minimum scale and resizing each
 * re-run showWholeText.
 */
#include "onboarding/TextRunsLabel.h"

#include "components/CutText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillmere {
namespace {

QFont scaledFont(const QFont &font, qreal scale)
{
    QFont f = font;
    f.setPointSizeF(font.pointSizeF() * scale);
    return f;
}

} // namespace

TextRunsLabel::TextRunsLabel(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextRunsLabel::setRuns(const QList<Run> &runs)
{
    m_runs = runs;
    updateGeometry();
    update();
    showWholeText();
}

void TextRunsLabel::showWholeText()
{
    // Cut once even the smallest scale is too wide.
    const bool cut = testAttribute(Qt::WA_Resized) && naturalWidth(fittedScale()) > width() + 0.01;
    cuttext::showWhole(this, text(), cut);
}

void TextRunsLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showWholeText();
}

QString TextRunsLabel::text() const
{
    QString joined;
    for (const Run &run : m_runs)
        joined += run.text;
    return joined;
}

void TextRunsLabel::setMinimumScale(qreal scale)
{
    // Clamped to 0.1 through 1: 0.05 becomes 0.1 and 2 becomes 1. The default of 1 means no
    // shrinking, so an overflowing line is elided at once.
    m_minimumScale = qBound<qreal>(0.1, scale, 1);
    update();
    showWholeText();
}

qreal TextRunsLabel::naturalWidth(qreal scale) const
{
    qreal width = 0;
    for (const Run &run : m_runs)
        width += QFontMetricsF(scaledFont(run.font, scale)).horizontalAdvance(run.text);
    return width;
}

qreal TextRunsLabel::fittedScale() const
{
    const qreal natural = naturalWidth(1);
    // The 0.01 absorbs rounding in the advances. The natural <= 0 test covers empty runs and
    // avoids dividing by zero below.
    if (natural <= width() + 0.01 || natural <= 0)
        return 1;
    // Natural 200 at width 150 gives 0.75. With a minimum of 0.8 the result is 0.8, still 160
    // wide, so paintEvent elides.
    return std::max(m_minimumScale, width() / natural);
}

QSize TextRunsLabel::sizeHint() const
{
    qreal height = 0;
    for (const Run &run : m_runs)
        height = std::max(height, QFontMetricsF(run.font).height());
    return QSize(int(std::ceil(naturalWidth(1))), int(std::ceil(height)));
}

QSize TextRunsLabel::minimumSizeHint() const
{
    // A zero minimum width lets layouts squeeze the label below its hint, which is when it shrinks
    // and elides.
    return QSize(0, sizeHint().height());
}

void TextRunsLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal scale = fittedScale();
    qreal ascent = 0;
    for (const Run &run : m_runs)
        ascent = std::max(ascent, QFontMetricsF(scaledFont(run.font, scale)).ascent());
    qreal lineHeight = 0;
    for (const Run &run : m_runs)
        lineHeight = std::max(lineHeight, QFontMetricsF(scaledFont(run.font, scale)).height());
    // The tallest scaled run is centred vertically, and the largest ascent gives every run one
    // shared baseline.
    const qreal baseline = (height() - lineHeight) / 2 + ascent;
    qreal x = 0;
    for (const Run &run : m_runs) {
        const QFont font = scaledFont(run.font, scale);
        const QFontMetricsF metrics(font);
        QString text = run.text;
        const qreal room = width() - x;
        // Once x reaches the right edge, the remaining runs are not drawn.
        if (room <= 0)
            break;
        if (metrics.horizontalAdvance(text) > room + 0.01)
            text = metrics.elidedText(text, Qt::ElideRight, room);
        painter.setFont(font);
        painter.setPen(run.color);
        painter.drawText(QPointF(x, baseline), text);
        x += metrics.horizontalAdvance(text);
    }
}

} // namespace quillmere
