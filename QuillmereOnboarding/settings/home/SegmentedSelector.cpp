/*
 * Paints a row of equal segments, one per option, and turns clicks and keys into optionClicked
 * with the option's value. The highlight moves only through setSelectedValue, so the owner decides
 * what is shown as selected. Each label is cut to fit its segment, and the tooltip and the
 * accessible name give it whole.
 */
#include "settings/home/SegmentedSelector.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/CutText.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quillmere {

SegmentedSelector::SegmentedSelector(QList<SelectorOption> options, int width, int height, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setFixedSize(width, height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // One Tab stop for all segments: its name holds every option whole, cut or not.
    QStringList labels;
    for (const SelectorOption &option : m_options)
        labels << option.label;
    cuttext::showWhole(this, labels.join(QStringLiteral(", ")), false);
}

void SegmentedSelector::setSelectedValue(const QString &value)
{
    // A value that matches no option leaves -1, so no segment is highlighted. With duplicate
    // values, the last match wins.
    int selected = -1;
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == value)
            selected = i;
    }
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QRect SegmentedSelector::segmentRect(int index) const
{
    const int count = int(m_options.size());
    // Integer division, with the last segment taking the remainder. Example: a width of 101 and
    // two options give segment 0 at x 0 with width 50, and segment 1 at x 50 with width 51. With
    // no options, every width is 0.
    const int width = count > 0 ? this->width() / count : 0;
    return QRect(index * width, 0, index == count - 1 ? this->width() - index * width : width, height());
}

QString SegmentedSelector::shownLabel(int index) const
{
    // Cuts the label to 8 pixels less than its segment's width, in the same font paintEvent draws
    // with, so the check for a cut label matches what is on screen.
    return QFontMetrics(tokens::captionStrongFont())
        .elidedText(m_options[index].label, Qt::ElideRight, segmentRect(index).width() - 8);
}

bool SegmentedSelector::isLabelCut(int index) const
{
    return shownLabel(index) != m_options[index].label;
}

bool SegmentedSelector::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The segment under the pointer, whole when its face cuts it.
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int i = 0; i < m_options.size(); ++i) {
            if (segmentRect(i).contains(help->pos()) && isLabelCut(i)) {
                cuttext::showTipAt(this, *help, m_options[i].label, segmentRect(i));
                return true;
            }
        }
        // When the pointer is over no cut label, showTipAt gets an empty text. The event still
        // goes on to QWidget::event.
        cuttext::showTipAt(this, *help, QString());
    }
    return QWidget::event(event);
}

void SegmentedSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is inset by half a pixel so its 1-pixel stroke lands on whole pixels. It also
    // clips the fill and the highlight to the rounded shape.
    const QPainterPath outline = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5);
    painter.setClipPath(outline);
    painter.fillRect(rect(), tokens::whiteWithOpacity(0.05));
    for (int i = 0; i < m_options.size(); ++i) {
        const QRectF segment = segmentRect(i);
        const bool selected = i == m_selected;
        if (selected) {
            const QPainterPath highlight = continuousRoundedRect(segment.adjusted(1.5, 1.5, -1.5, -1.5), 4);
            // A dark copy one pixel lower gives the highlight a shadow.
            painter.fillPath(highlight.translated(0, 1), QColor(0, 0, 0, int(0.22 * 255)));
            painter.fillPath(highlight, tokens::whiteWithOpacity(0.17));
            painter.setPen(QPen(tokens::whiteWithOpacity(0.36), 1.15));
            painter.drawPath(highlight);
        }
        painter.setFont(tokens::captionStrongFont());
        painter.setPen(selected ? tokens::textPrimary() : tokens::textTertiary());
        painter.drawText(segment, Qt::AlignCenter, shownLabel(i));
        // A 13-pixel divider, centred vertically, sits at the right edge of every segment but the
        // last.
        if (i + 1 < m_options.size())
            painter.fillRect(QRectF(segment.right(), (height() - 13) / 2.0, 1, 13), tokens::whiteWithOpacity(0.12));
    }
    painter.setClipping(false);
    painter.setPen(QPen(tokens::whiteWithOpacity(0.14), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    if (focusring::isVisible(this))
        buttonstyles::focusRing(painter, QRectF(rect()), 5);
}

// The arrows choose the option on their side; Space moves to the next one.
void SegmentedSelector::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_options.size());
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // With no selection (-1), both Left and Right give 0, so an arrow picks the first option.
        // At either end the target equals the current index, and nothing is emitted.
        target = std::max(0, m_selected - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        target = std::min(count - 1, m_selected + 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Wraps around. Example: with two options and index 1 selected, Space gives (1 + 1) % 2 =
        // 0.
        target = count > 0 ? (m_selected + 1) % count : -1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (target >= 0 && target != m_selected)
        emit optionClicked(m_options[target].value);
}

void SegmentedSelector::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            // Unlike the keys, a click emits even on the segment that is already selected.
            emit optionClicked(m_options[i].value);
            return;
        }
    }
}

} // namespace quillmere
