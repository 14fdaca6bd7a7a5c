/*
 * Wraps a text with optional format runs into at most a set number of lines and paints them,
 * eliding the last one when more text follows. layoutLines gives the breaks for every other method
 * (size hints, heightForWidth, lines() and painting), and showWholeTextWhenCut reads its cut flag
 * after each setText or resize. Nothing is cached; each call lays the text out again.
 */
#include "components/ClampedTextLabel.h"

#include "components/CutText.h"
#include "components/TextLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quillmere {

ClampedTextLabel::ClampedTextLabel(const QFont &font, const QColor &color, int maximumLines, qreal lineSpacing,
                                   QWidget *parent)
    : QWidget(parent)
    , m_font(font)
    , m_color(color)
    , m_maximumLines(std::max(1, maximumLines))
    , m_lineSpacing(lineSpacing)
{
    // Height-for-width makes a layout ask heightForWidth at the width it gives, so the label grows
    // with its wrapped lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedTextLabel::setText(const QString &text, const QList<QTextLayout::FormatRange> &runs)
{
    m_text = text;
    m_runs = runs;
    updateGeometry();
    update();
    showWholeTextWhenCut();
}

void ClampedTextLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showWholeTextWhenCut();
}

void ClampedTextLabel::showWholeTextWhenCut()
{
    // Before the first layout the label has no width of its own yet.
    const QList<Line> shown = testAttribute(Qt::WA_Resized) ? layoutLines(width()) : QList<Line>();
    cuttext::showWhole(this, m_text, !shown.isEmpty() && shown.last().cut);
}

qreal ClampedTextLabel::lineHeight() const
{
    return QFontMetricsF(m_font).height() * m_lineSpacing;
}

QList<ClampedTextLabel::Line> ClampedTextLabel::layoutLines(qreal width) const
{
    // One line more than shown tells whether the last shown one is cut.
    QList<Line> lines;
    for (const WrappedLine &line :
         wrapLines(m_text, m_font, *this, std::max<qreal>(width, 1), m_maximumLines + 1, m_runs)) {
        // A width below 1 was raised to 1 above. With a maximum of 2 and three lines returned, the
        // third pass finds two kept, marks the second cut and stops.
        if (lines.size() == m_maximumLines) {
            lines.last().cut = true;
            break;
        }
        lines.append({line.start, line.length, false});
    }
    return lines;
}

QStringList ClampedTextLabel::lines(qreal width) const
{
    QStringList texts;
    for (const Line &line : layoutLines(width)) {
        // A cut line runs from its start to the end of the text (length -1), so the ellipsis
        // stands for all the rest and not only that line's share.
        QString text = m_text.mid(line.start, line.cut ? -1 : line.length).trimmed();
        if (line.cut)
            text = elidedLine(text, m_font, width);
        texts << text;
    }
    return texts;
}

QSize ClampedTextLabel::sizeHint() const
{
    // A reasonable line, not the whole text: the layout gives the width.
    const qreal natural = QFontMetricsF(m_font).horizontalAdvance(m_text);
    const int width = int(std::ceil(std::min<qreal>(natural, 320)));
    return QSize(width, heightForWidth(width));
}

QSize ClampedTextLabel::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(lineHeight())));
}

int ClampedTextLabel::heightForWidth(int width) const
{
    // An empty text still reserves one line's height, matching minimumSizeHint.
    return int(std::ceil(lineHeight() * std::max<qsizetype>(1, layoutLines(width).size())));
}

void ClampedTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color);
    const qreal step = lineHeight();
    // Centres the font in the spaced line: a 20 px step with a 16 px font leaves 2 px above the
    // glyphs.
    const qreal lead = (step - QFontMetricsF(m_font).height()) / 2;
    qreal y = 0;
    for (const Line &line : layoutLines(width())) {
        // Each line laid out on its own with the runs that fall in it; a cut line is
        // the rest of the text elided to the width.
        QString text = m_text.mid(line.start, line.cut ? -1 : line.length);
        if (line.cut)
            text = elidedLine(text, m_font, width());
        QList<QTextLayout::FormatRange> runs;
        for (QTextLayout::FormatRange run : m_runs) {
            const qsizetype from = std::max<qsizetype>(run.start, line.start) - line.start;
            // Clips each run to the drawn text in line-relative offsets: a run over 5..12 on a
            // line starting at 8 with 10 characters becomes start 0, length 4.
            const qsizetype to = std::min<qsizetype>(run.start + run.length, line.start + text.size()) - line.start;
            if (to > from) {
                run.start = int(from);
                run.length = int(to - from);
                runs << run;
            }
        }
        laidOutLine(text, m_font, *this, Qt::LayoutDirectionAuto, runs).draw(&painter, QPointF(0, y + lead));
        y += step;
    }
}

} // namespace quillmere
