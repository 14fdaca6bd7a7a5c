#include "vocabulary/VocabularyEntryListView.h"

#include "components/ButtonStyles.h"
#include "components/DesignTokens.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/ShownText.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyPageRules.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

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

const QFont &wordFont()
{
    static const QFont font = tokens::systemFont(13, QFont::DemiBold);
    return font;
}

const QFont &badgeFont()
{
    static const QFont font = tokens::systemFont(9.5, QFont::DemiBold);
    return font;
}

int wordLineHeight()
{
    return std::max(QFontMetrics(wordFont()).height(), QFontMetrics(badgeFont()).height() + 2 * kBadgePaddingV);
}

// The detail line laid out in at most two lines of `width`, the second elided.
QStringList detailLines(const QString &detail, int width)
{
    const QFontMetrics metrics(tokens::captionFont());
    if (metrics.horizontalAdvance(detail) <= width)
        return {detail};
    QTextLayout layout(detail, tokens::captionFont());
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int split = first.textLength();
    return {detail.left(split).trimmed(), metrics.elidedText(detail.mid(split).trimmed(), Qt::ElideRight, width)};
}

} // namespace

VocabularyEntryListView::VocabularyEntryListView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void VocabularyEntryListView::setEntries(const QList<VocabularyEntry> &entries)
{
    setLayout(std::make_shared<const VocabularyListLayout>(entries));
}

void VocabularyEntryListView::setLayout(std::shared_ptr<const VocabularyListLayout> layout)
{
    m_layout = layout ? std::move(layout) : std::make_shared<const VocabularyListLayout>();
    layoutRows(width());
    updateGeometry();
    update();
}

int VocabularyEntryListView::detailWidth(int width) const
{
    return std::max(40, width - 2 * kPaddingH - 2 * kSpacing - 2 * kButtonSide - 8);
}

const VocabularyListLayout::RowMetrics &VocabularyEntryListView::rowMetrics() const
{
    static const VocabularyListLayout::RowMetrics metrics = [] {
        const QFontMetrics caption(tokens::captionFont());
        const int captionLine = caption.lineSpacing();
        const int text = wordLineHeight() + kLineSpacing;
        return VocabularyListLayout::RowMetrics{
            .caption = tokens::captionFont(),
            .captionMaxWidth = caption.maxWidth(),
            .oneLine = 2 * kPaddingV + std::max(text + captionLine, kButtonSide),
            .twoLines = 2 * kPaddingV + std::max(text + 2 * captionLine, kButtonSide),
        };
    }();
    return metrics;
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
    m_offsets = offsetsFor(width);
    m_laidOutWidth = width;
}

int VocabularyEntryListView::heightForWidth(int width) const
{
    return offsetsFor(width).last();
}

QSize VocabularyEntryListView::sizeHint() const
{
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
    if (width() != m_laidOutWidth) {
        layoutRows(width());
        updateGeometry();
    }
}

QRect VocabularyEntryListView::rowRect(qsizetype row) const
{
    if (row < 0 || row + 1 >= m_offsets.size())
        return {};
    return QRect(0, m_offsets[row], width(), m_offsets[row + 1] - m_offsets[row]);
}

QRect VocabularyEntryListView::removeButtonRect(qsizetype row) const
{
    const QRect r = rowRect(row);
    if (r.isNull())
        return {};
    return QRect(r.right() + 1 - kPaddingH - kButtonSide, r.center().y() - kButtonSide / 2 + 1, kButtonSide,
                 kButtonSide);
}

QRect VocabularyEntryListView::editButtonRect(qsizetype row) const
{
    const QRect remove = removeButtonRect(row);
    return remove.isNull() ? QRect() : remove.translated(-(kButtonSide + kSpacing), 0);
}

QString VocabularyEntryListView::toolTipAt(const QPoint &pos) const
{
    const qsizetype row = rowAt(pos.y());
    if (row >= 0 && editButtonRect(row).contains(pos))
        return QStringLiteral("Edit vocabulary");
    if (row >= 0 && removeButtonRect(row).contains(pos))
        return QStringLiteral("Remove vocabulary");
    return QString();
}

qsizetype VocabularyEntryListView::rowAt(int y) const
{
    if (m_offsets.size() < 2 || y < 0 || y >= m_offsets.last())
        return -1;
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), y);
    return qsizetype(it - m_offsets.begin()) - 1;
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
    const qsizetype first = std::max<qsizetype>(0, rowAt(event->rect().top()));
    const QFontMetrics wordMetrics(wordFont());
    const QFontMetrics badgeMetrics(badgeFont());
    const QFontMetrics captionMetrics(tokens::captionFont());
    for (qsizetype row = first; row < entries.size(); ++row) {
        const QRect r = rowRect(row);
        if (r.top() > event->rect().bottom())
            break;
        const VocabularyEntry &entry = entries[row];
        if (row > 0)
            painter.fillRect(QRectF(kPaddingH, r.top(), r.width() - kPaddingH, 1), tokens::hairlineFaint());

        const int textWidth = detailWidth(width());
        const QString &detail = m_layout->detail(row);
        const int textHeight =
            wordLineHeight() + kLineSpacing + detailLineCount(row, width()) * captionMetrics.lineSpacing();
        int y = r.top() + (r.height() - textHeight) / 2;

        // Word, then its badge.
        const QString badge = vocabularyStateLabel(entry);
        const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 2 * kBadgePaddingH;
        const QString word = wordMetrics.elidedText(
            text::cappedForDisplay(text::trimmed(entry.replacementWord), text::kShownLabelMaxLength), Qt::ElideRight,
            std::max(20, textWidth - badgeWidth - kBadgeGap));
        painter.setFont(wordFont());
        painter.setPen(tokens::textPrimary());
        const QRect wordRect(kPaddingH, y, wordMetrics.horizontalAdvance(word), wordLineHeight());
        painter.drawText(wordRect, Qt::AlignVCenter | Qt::AlignLeft, word);
        const QRectF badgeRect(wordRect.right() + 1 + kBadgeGap,
                               y + (wordLineHeight() - badgeMetrics.height() - 2 * kBadgePaddingV) / 2.0, badgeWidth,
                               badgeMetrics.height() + 2 * kBadgePaddingV);
        QPainterPath capsule;
        capsule.addRoundedRect(badgeRect, badgeRect.height() / 2, badgeRect.height() / 2);
        painter.fillPath(capsule, tokens::whiteWithOpacity(0.055));
        painter.setFont(badgeFont());
        painter.setPen(tokens::textTertiary());
        painter.drawText(badgeRect, Qt::AlignCenter, badge);

        // Detail line, at most two lines.
        y += wordLineHeight() + kLineSpacing;
        painter.setFont(tokens::captionFont());
        painter.setPen(tokens::textSecondary());
        for (const QString &line : detailLines(detail, textWidth)) {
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
}

void VocabularyEntryListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const qsizetype row = rowAt(pos.y());
    if (event->button() != Qt::LeftButton || row < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A copy: a receiver may publish a new list.
    const VocabularyEntry entry = m_layout->entries().at(row);
    if (editButtonRect(row).contains(pos))
        emit editRequested(entry);
    else if (removeButtonRect(row).contains(pos))
        emit removeRequested(entry);
}

bool VocabularyEntryListView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace quillmere
