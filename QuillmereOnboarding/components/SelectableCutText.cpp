#include "components/SelectableCutText.h"

#include "components/TextLines.h"
#include "runtime_files/TextConventions.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillmere {

namespace {

// A cut text lays out no more than this many UTF-16 units: the lines it shows hold far
// fewer, and a megabyte-long text stays cheap to draw.
constexpr qsizetype kCutPrefixLimit = 4096;
// Longer texts (shown whole) are shaped for their widget alone.
constexpr qsizetype kKeptTextLimit = kCutPrefixLimit;

// The shown text: a cut one only as far as its lines can reach. The same length as the
// original, so offsets into one are offsets into the other.
QString displayedText(const QString &text, int maximumLines)
{
    qsizetype length = text.size();
    if (maximumLines > 0) {
        length = std::min(length, kCutPrefixLimit);
        qsizetype breaks = 0;
        for (qsizetype i = 0; i < length; ++i) {
            if (text.at(i) == u'\n' && ++breaks == maximumLines) {
                length = i;
                break;
            }
        }
        if (length < text.size())
            length = text::characterBoundaryBefore(text.left(length + 16), length);
    }
    QString display = text.left(length);
    for (qsizetype i = 0; i < display.size(); ++i) {
        QChar &c = display[i];
        if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\r' && i + 1 < display.size() && display.at(i + 1) == u'\n')
            c = QChar(0x200B); // the "\r" of a "\r\n" takes no room
    }
    return display;
}

} // namespace

// One shown text in one font, shaped once; its lines are broken at one width at a time,
// and what each width gave is kept.
struct SelectableCutText::Shaped {
    struct AtWidth {
        int height = 0;
        // Where the last line ends: the text is cut when that is before its end.
        qsizetype laidOut = 0;
        std::optional<QString> elidedLastLine;
    };

    Shaped(const QString &display, const QFont &font)
        : layout(display, font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
    }

    AtWidth &at(int width, const QFont &font, qreal lineSpacing, int maximumLines)
    {
        if (auto found = widths.find(width); found != widths.end())
            return *found;
        breakLines(width, font, lineSpacing, maximumLines);
        return widths[width];
    }

    void breakLines(int width, const QFont &font, qreal lineSpacing, int maximumLines)
    {
        layout.beginLayout();
        qreal y = 0;
        int count = 0;
        qsizetype laidOut = 0;
        while (maximumLines == 0 || count < maximumLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height() + lineSpacing;
            laidOut = line.textStart() + line.textLength();
            ++count;
        }
        // Lines left unmade are simply not drawn.
        layout.endLayout();
        brokenAt = width;
        AtWidth &measured = widths[width];
        measured.laidOut = laidOut;
        measured.height = count == 0 ? QFontMetrics(font).height() : int(std::ceil(y - lineSpacing));
    }

    QTextLayout layout;
    int brokenAt = -1;
    QHash<int, AtWidth> widths;
};

SelectableCutText::SelectableCutText(const QFont &font, const QColor &color, qreal lineSpacing, int maximumLines,
                                     QWidget *parent)
    : QWidget(parent)
    , m_font(font)
    , m_color(color)
    , m_lineSpacing(lineSpacing)
    , m_maximumLines(maximumLines)
{
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void SelectableCutText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_selectionStart = m_selectionEnd = 0;
    invalidate();
}

void SelectableCutText::setMaximumLines(int lines)
{
    if (lines == m_maximumLines)
        return;
    m_maximumLines = lines;
    invalidate();
}

int SelectableCutText::heightForWidth(int width) const
{
    // From what is kept: asking the height at another width breaks no lines twice.
    return shaped().at(width, m_font, m_lineSpacing, m_maximumLines).height;
}

QSize SelectableCutText::sizeHint() const
{
    return QSize(200, heightForWidth(200));
}

void SelectableCutText::paintEvent(QPaintEvent *event)
{
    ensureLayout(width());
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.setPen(m_color);
    QVector<QTextLayout::FormatRange> selections;
    if (m_selectionEnd > m_selectionStart) {
        QTextLayout::FormatRange range;
        range.start = int(m_selectionStart);
        range.length = int(m_selectionEnd - m_selectionStart);
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(range);
    }
    const QTextLayout &layout = m_shaped->layout;
    const int lines = layout.lineCount();
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (line.y() > event->rect().bottom() || line.y() + line.height() < event->rect().top())
            continue;
        if (m_cut && i == lines - 1) {
            // The last line of a cut text ends in an ellipsis.
            std::optional<QString> &elided = m_shaped->widths[width()].elidedLastLine;
            if (!elided) {
                const QString lineText =
                    m_display.mid(line.textStart(), line.textLength()).replace(QChar::LineSeparator, u' ');
                elided = elidedLine(lineText.trimmed() + QChar(0x2026), m_font, qreal(width()));
            }
            painter.setFont(m_font);
            painter.drawText(QPointF(0, line.y() + line.ascent()), *elided);
            continue;
        }
        line.draw(&painter, QPointF(0, 0));
    }
    if (!selections.isEmpty()) {
        // Drawn a second time inside the selection only, in the highlight colours.
        layout.draw(&painter, QPointF(0, 0), selections, QRectF(rect()));
    }
}

void SelectableCutText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_anchor = cursorAt(event->position());
    m_selectionStart = m_selectionEnd = m_anchor;
    update();
}

void SelectableCutText::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const qsizetype position = cursorAt(event->position());
    m_selectionStart = std::min(m_anchor, position);
    m_selectionEnd = std::max(m_anchor, position);
    update();
}

void SelectableCutText::mouseDoubleClickEvent(QMouseEvent *event)
{
    const qsizetype position = cursorAt(event->position());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_display);
    words.setPosition(position);
    const qsizetype end = words.isAtBoundary() ? position : words.toNextBoundary();
    words.setPosition(position);
    const qsizetype start = words.isAtBoundary() && position < m_display.size() ? position : words.toPreviousBoundary();
    words.setPosition(start);
    m_selectionStart = std::max<qsizetype>(0, start);
    m_selectionEnd = std::max(m_selectionStart, words.isAtBoundary() && end == position ? words.toNextBoundary() : end);
    update();
}

void SelectableCutText::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy)
        copySelection();
    else if (event == QKeySequence::SelectAll)
        selectAll();
    else
        QWidget::keyPressEvent(event);
}

void SelectableCutText::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(QStringLiteral("Copy"), this, [this] { copySelection(); });
    copyAction->setEnabled(m_selectionEnd > m_selectionStart);
    menu.addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

void SelectableCutText::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::PopupFocusReason) {
        m_selectionStart = m_selectionEnd = 0;
        update();
    }
    QWidget::focusOutEvent(event);
}

void SelectableCutText::resizeEvent(QResizeEvent *)
{
    ensureLayout(width());
}

void SelectableCutText::invalidate()
{
    m_shaped.reset();
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

void SelectableCutText::selectAll()
{
    ensureLayout(width());
    // A cut text selects all of the transcript, not only what shows.
    m_selectionStart = 0;
    m_selectionEnd = m_display.size();
    if (m_cut)
        m_selectAllWhole = true;
    update();
}

void SelectableCutText::copySelection()
{
    if (m_selectAllWhole && m_selectionStart == 0 && m_selectionEnd == m_display.size()) {
        QGuiApplication::clipboard()->setText(m_text);
        return;
    }
    if (m_selectionEnd > m_selectionStart)
        QGuiApplication::clipboard()->setText(m_text.mid(m_selectionStart, m_selectionEnd - m_selectionStart));
}

qsizetype SelectableCutText::cursorAt(QPointF point) const
{
    ensureLayout(width());
    const QTextLayout &layout = m_shaped->layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (point.y() < line.y() + line.height() + m_lineSpacing || i == layout.lineCount() - 1)
            return line.xToCursor(point.x());
    }
    return 0;
}

void SelectableCutText::ensureLayout(int width) const
{
    Shaped &kept = shaped();
    if (width != m_layoutWidth) {
        m_layoutWidth = width;
        m_selectAllWhole = false;
    }
    // Another widget showing the same text may have broken it at its own width.
    if (kept.brokenAt != width)
        kept.breakLines(width, m_font, m_lineSpacing, m_maximumLines);
    m_cut = kept.widths[width].laidOut < m_text.size();
}

SelectableCutText::Shaped &SelectableCutText::shaped() const
{
    if (m_shaped)
        return *m_shaped;
    m_display = displayedText(m_text, m_maximumLines);
    if (m_display.size() > kKeptTextLimit) {
        m_shaped = std::make_shared<Shaped>(m_display, m_font);
        return *m_shaped;
    }
    static TextMemo<std::shared_ptr<Shaped>> known(256);
    // Shaped without a device, as QTextLayout does by default: the key's is the screen's.
    TextMemoKey key(m_display, m_font, *this);
    key.lines = m_maximumLines;
    key.scale = m_lineSpacing; // where the lines are placed, kept exactly
    if (const std::shared_ptr<Shaped> *found = known.find(key))
        m_shaped = *found;
    else
        m_shaped = known.insert(std::move(key), std::make_shared<Shaped>(m_display, m_font));
    return *m_shaped;
}

} // namespace quillmere
