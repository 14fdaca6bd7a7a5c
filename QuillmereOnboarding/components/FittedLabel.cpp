/*
 * Draws text that fits its width. When the text is too wide, the label first tightens letter
 * spacing, then shrinks the font in one-percent steps down to a minimum scale, and at that scale
 * cuts the last line with an ellipsis. fit() does this work and keeps each result twice: in a
 * short per-label list by width, and in a table shared by all labels. Every setter that changes
 * the result calls invalidate() to drop the list. Painting, heightForWidth and the tooltip for cut
 * text all read the same Fit.
 */
#include "components/FittedLabel.h"

#include "components/CutText.h"
#include "components/TextLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillmere {

namespace {

constexpr qreal kTightSpacingPercent = 96; // letter spacing when tightened
// Each shrink step takes one percent off the point size; a minimum scale of 0.9 gives round(0.1 /
// 0.01) = 10 steps after full size.
constexpr qreal kScaleStep = 0.01;

// Lines of `text` wrapped at `width` in `font` on `device` (one line when `maxLines` is 1).
QStringList wrap(const QString &text, const QFont &font, const QPaintDevice &device, qreal width, int maxLines,
                 bool *overflows)
{
    QStringList lines;
    *overflows = false;
    // A single allowed line, or empty text, is measured whole and never broken; the 0.01 slack
    // keeps rounding noise from counting as overflow.
    if (maxLines <= 1 || text.isEmpty()) {
        *overflows = QFontMetricsF(font, &device).horizontalAdvance(text) > width + 0.01;
        lines << text;
        return lines;
    }
    QString flowing = text;
    // Hard newlines become line separators, so forced breaks stay inside the one string handed to
    // wrapLines.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    for (const WrappedLine &line : wrapLines(flowing, font, device, width)) {
        // Each line is a slice of the flowing text, so it keeps any spaces at its break; fit()
        // trims them later for multi-line labels.
        lines << flowing.mid(line.start, line.length);
        if (line.naturalWidth > width + 0.01)
            *overflows = true;
    }
    // Every wrapped line is still returned; having more than maxLines only marks overflow, and the
    // caller decides what to keep.
    if (lines.size() > maxLines)
        *overflows = true;
    return lines;
}

// The widest digit's advance, used as the cell that every digit occupies in tabular drawing.
qreal digitCell(const QFontMetricsF &metrics)
{
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A fit's flags in its memo key.
constexpr int kTightening = 1;
constexpr int kTabularDigits = 2;

QFont scaled(const QFont &font, qreal scale, bool tight)
{
    QFont f = font;
    f.setPointSizeF(font.pointSizeF() * scale);
    if (tight)
        f.setLetterSpacing(QFont::PercentageSpacing, kTightSpacingPercent);
    return f;
}

} // namespace

namespace tabular {

// Each digit counts as one full cell, and each run of other characters is measured together; the
// loop runs one past the end to flush the last run. For "12:30" the width is the advance of ":"
// plus four cells.
qreal advance(const QFontMetricsF &metrics, const QString &text)
{
    const qreal cell = digitCell(metrics);
    qreal width = 0;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isDigit(text.at(i)))
            continue;
        width += metrics.horizontalAdvance(text.mid(runStart, i - runStart));
        if (i < text.size())
            width += cell;
        runStart = i + 1;
    }
    return width;
}

void drawLine(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text)
{
    const QFontMetricsF metrics(painter.font());
    const qreal cell = digitCell(metrics);
    const qreal total = advance(metrics, text);
    // Alignment uses the cell-based total, so the placed line matches what advance() reports.
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - total;
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - total) / 2;
    qreal baseline = rect.top() + metrics.ascent();
    if (alignment & Qt::AlignVCenter)
        baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    else if (alignment & Qt::AlignBottom)
        baseline = rect.bottom() - metrics.descent();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isDigit(text.at(i)))
            continue;
        const QString run = text.mid(runStart, i - runStart);
        painter.drawText(QPointF(x, baseline), run);
        x += metrics.horizontalAdvance(run);
        if (i < text.size()) {
            const QChar digit = text.at(i);
            // Each digit is centred in its cell, so a narrow digit sits in the middle rather than
            // at the left.
            painter.drawText(QPointF(x + (cell - metrics.horizontalAdvance(digit)) / 2, baseline), QString(digit));
            x += cell;
        }
        runStart = i + 1;
    }
}

} // namespace tabular

FittedLabel::FittedLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font())
    , m_color(palette().color(QPalette::WindowText))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    cuttext::showWhole(this, text, false);
}

void FittedLabel::setText(const QString &text)
{
    // Unchanged text returns early, so the cached fits and size hint survive.
    if (m_text == text)
        return;
    m_text = text;
    invalidate();
}

void FittedLabel::setTextFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    invalidate();
}

void FittedLabel::setColor(const QColor &color)
{
    // Colour and alignment do not affect the fit, so they only repaint.
    m_color = color;
    update();
}

void FittedLabel::setMinimumScale(qreal scale)
{
    // At a scale of 1 only tightening is tried before the text is cut.
    m_minimumScale = std::clamp<qreal>(scale, 0.1, 1.0);
    invalidate();
}

void FittedLabel::setAllowsTightening(bool allows)
{
    m_tightening = allows;
    invalidate();
}

void FittedLabel::setMaximumLines(int lines)
{
    // Zero or negative counts become one line.
    m_maximumLines = std::max(1, lines);
    invalidate();
}

void FittedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void FittedLabel::setTabularDigits(bool tabular)
{
    m_tabularDigits = tabular;
    invalidate();
}

void FittedLabel::invalidate()
{
    // The caches are cleared before the tooltip is refreshed, so it is measured with the new
    // settings; the static memos are keyed by each setting and need no clearing.
    m_fits.clear();
    m_naturalSize = QSize();
    updateGeometry();
    update();
    showWholeTextWhenCut();
}

void FittedLabel::showWholeTextWhenCut()
{
    // Before the first layout the label has no width of its own yet.
    cuttext::showWhole(this, m_text, testAttribute(Qt::WA_Resized) && fit(width()).cut);
}

const FittedLabel::Fit &FittedLabel::fit(qreal width) const
{
    // Adding 1 to both sides keeps the comparison relative to a value near 1, so widths near zero
    // still match.
    for (const auto &[fittedWidth, fitted] : std::as_const(m_fits)) {
        if (qFuzzyCompare(fittedWidth + 1, width + 1))
            return fitted;
    }
    // The oldest width goes first. The returned reference points into m_fits, so it must not be
    // held across another call to fit().
    if (m_fits.size() >= kCachedWidths)
        m_fits.removeFirst();
    // Fits are kept for all labels.
    static TextMemo<Fit> knownFits(4096);
    TextMemoKey key(m_text, m_font, *this);
    key.width = width;
    key.scale = m_minimumScale;
    key.lines = m_maximumLines;
    // Tightening and tabular digits are separate bits, so both fit into one key field.
    key.flags = (m_tightening ? kTightening : 0) | (m_tabularDigits ? kTabularDigits : 0);
    if (const Fit *known = knownFits.find(key)) {
        m_fits.append({width, *known});
        return m_fits.last().second;
    }
    Fit result;
    bool overflows = false;
    result.font = m_font;
    result.lines = wrap(m_text, m_font, *this, width, m_maximumLines, &overflows);
    if (overflows) {
        // Tighten, then shrink step by step to the minimum scale.
        bool fitted = false;
        // With a minimum of 0.8 and tightening, the order is: scale 1 plain, scale 1 tight, then
        // 0.99 tight down to 0.8 tight, stopping at the first that fits. Without tightening, only
        // plain fonts are tried.
        const int steps = int(std::round((1.0 - m_minimumScale) / kScaleStep));
        for (int i = 0; i <= steps && !fitted; ++i) {
            const qreal scale = std::max(m_minimumScale, 1.0 - i * kScaleStep);
            for (bool tight : {false, true}) {
                if (tight && !m_tightening)
                    continue;
                if (!tight && i > 0 && m_tightening)
                    continue; // once shrinking, stay tight
                const QFont f = scaled(m_font, scale, tight);
                QStringList lines = wrap(m_text, f, *this, width, m_maximumLines, &overflows);
                if (!overflows) {
                    result = {f, lines, scale};
                    fitted = true;
                    break;
                }
            }
        }
        if (!fitted) {
            // Still too long at the smallest size: keep the first lines, cut the last.
            const QFont f = scaled(m_font, m_minimumScale, m_tightening);
            QStringList lines = wrap(m_text, f, *this, width, m_maximumLines, &overflows);
            // With one line allowed, keep is 1: nothing is kept whole and the single line is
            // elided. With three allowed and five wrapped, lines one and two stay, and lines three
            // to five are joined and elided into the third.
            const int keep = std::min<int>(lines.size(), m_maximumLines);
            QStringList kept = lines.mid(0, keep - 1);
            QString rest;
            for (int i = keep - 1; i < lines.size(); ++i)
                rest += lines.at(i);
            kept << elidedLine(rest.trimmed(), f, width);
            result = {f, kept, m_minimumScale};
            result.cut = true;
        }
    }
    // Multi-line labels drop the spaces left at wrap points; a single line keeps its spacing as
    // written.
    for (QString &line : result.lines) {
        if (m_maximumLines > 1)
            line = line.trimmed();
    }
    const QFontMetricsF metrics(result.font, this);
    result.lineHeight = metrics.height();
    // Tabular digits apply only to one unscaled line whose cell-based width still fits; any other
    // fit is drawn normally.
    result.tabularLine = m_tabularDigits && result.lines.size() == 1 && result.scale == 1 &&
                         tabular::advance(metrics, result.lines.first()) <= width + 0.01;
    knownFits.insert(std::move(key), result);
    m_fits.append({width, std::move(result)});
    return m_fits.last().second;
}

QFont FittedLabel::fittedFont() const
{
    return fit(width()).font;
}

QStringList FittedLabel::displayedLines() const
{
    return fit(width()).lines;
}

qreal FittedLabel::fittedScale() const
{
    return fit(width()).scale;
}

QSize FittedLabel::sizeHint() const
{
    // The natural size is one unwrapped line at the full font, independent of width, so it is
    // computed once until invalidate() clears it.
    if (!m_naturalSize.isValid()) {
        // Natural sizes are kept for all labels.
        static TextMemo<QSize> knownSizes(4096);
        TextMemoKey key(m_text, m_font, *this);
        key.flags = m_tabularDigits ? kTabularDigits : 0;
        if (const QSize *known = knownSizes.find(key)) {
            m_naturalSize = *known;
            return m_naturalSize;
        }
        const QFontMetricsF metrics(m_font, this);
        const qreal natural = m_tabularDigits ? tabular::advance(metrics, m_text) : metrics.horizontalAdvance(m_text);
        // Both dimensions round up so the hint never cuts the text: a 52.3 by 15.2 line becomes 53
        // by 16.
        m_naturalSize = QSize(int(std::ceil(natural)), int(std::ceil(metrics.height())));
        knownSizes.insert(std::move(key), m_naturalSize);
    }
    return m_naturalSize;
}

QSize FittedLabel::minimumSizeHint() const
{
    // Any width: the text shrinks, then is cut.
    return QSize(0, sizeHint().height());
}

bool FittedLabel::hasHeightForWidth() const
{
    // Only wrapping labels change height with width; single-line labels keep the height from
    // sizeHint.
    return m_maximumLines > 1;
}

int FittedLabel::heightForWidth(int width) const
{
    const Fit &f = fit(width);
    // Two fitted lines of height 15.2 ask for 31 pixels; a shrunk font yields a shorter label.
    return int(std::ceil(f.lineHeight * f.lines.size()));
}

void FittedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can cut or uncut the text, so the tooltip is refreshed; multi-line labels also
    // make the layout ask heightForWidth again.
    showWholeTextWhenCut();
    if (m_maximumLines > 1)
        updateGeometry();
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    const Fit &f = fit(width());
    QPainter painter(this);
    painter.setFont(f.font);
    painter.setPen(m_color);
    const qreal lineHeight = f.lineHeight;
    const qreal total = lineHeight * f.lines.size();
    qreal y = 0;
    // The lines form one block, and vertical alignment moves the whole block; top alignment starts
    // it at 0.
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - total;
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    if (f.tabularLine) {
        // The tabular line is centred within its line-height band, under the block offset already
        // applied.
        tabular::drawLine(painter, QRectF(0, y, width(), lineHeight), horizontal | Qt::AlignVCenter, f.lines.first());
        return;
    }
    for (const QString &line : f.lines) {
        drawSingleLine(painter, QRectF(0, y, width(), lineHeight), horizontal, line);
        y += lineHeight;
    }
}

} // namespace quillmere
