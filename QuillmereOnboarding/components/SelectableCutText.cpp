#include "components/SelectableCutText.h"

#include "components/TextLines.h"
#include "runtime_files/TextConventions.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

// A cut text lays out no more than this many UTF-16 units: the lines it shows hold far
// fewer, and a megabyte-long text stays cheap to draw.
constexpr qsizetype kCutPrefixLimit = 4096;

} // namespace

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
    ensureLayout(width);
    return m_layoutHeight;
}

QSize SelectableCutText::sizeHint() const
{
    return QSize(200, heightForWidth(200));
}

QString SelectableCutText::selectedText() const
{
    const QString selected = m_text.mid(m_selectionStart, m_selectionEnd - m_selectionStart);
    return QString(selected).replace(QChar::LineSeparator, u'\n');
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
    const int lines = m_layout ? m_layout->lineCount() : 0;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (line.y() > event->rect().bottom() || line.y() + line.height() < event->rect().top())
            continue;
        if (m_cut && i == lines - 1) {
            // The last line of a cut text ends in an ellipsis.
            if (!m_elidedLastLine) {
                const QString lineText =
                    m_display.mid(line.textStart(), line.textLength()).replace(QChar::LineSeparator, u' ');
                m_elidedLastLine = elidedLine(lineText.trimmed() + QChar(0x2026), m_font, qreal(width()));
            }
            painter.setFont(m_font);
            painter.drawText(QPointF(0, line.y() + line.ascent()), *m_elidedLastLine);
            continue;
        }
        line.draw(&painter, QPointF(0, 0));
    }
    if (!selections.isEmpty()) {
        // Drawn a second time inside the selection only, in the highlight colours.
        m_layout->draw(&painter, QPointF(0, 0), selections, QRectF(rect()));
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
    m_layout.reset();
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

void SelectableCutText::selectAll()
{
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
    if (!m_layout || m_layout->lineCount() == 0)
        return 0;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (point.y() < line.y() + line.height() + m_lineSpacing || i == m_layout->lineCount() - 1)
            return line.xToCursor(point.x());
    }
    return 0;
}

void SelectableCutText::ensureLayout(int width) const
{
    if (width == m_layoutWidth && m_layout)
        return;
    m_layoutWidth = width;
    m_selectAllWhole = false;
    m_elidedLastLine.reset();
    // The same text at another width is only broken into lines again: it keeps its shaping.
    if (!m_layout)
        makeLayout();
    breakLines(width);
}

void SelectableCutText::makeLayout() const
{
    // The shown text: a cut one only as far as its lines can reach. The same length
    // as the original, so offsets into one are offsets into the other.
    qsizetype length = m_text.size();
    if (m_maximumLines > 0) {
        length = std::min(length, kCutPrefixLimit);
        qsizetype breaks = 0;
        for (qsizetype i = 0; i < length; ++i) {
            if (m_text.at(i) == u'\n' && ++breaks == m_maximumLines) {
                length = i;
                break;
            }
        }
        if (length < m_text.size())
            length = text::characterBoundaryBefore(m_text.left(length + 16), length);
    }
    m_display = m_text.left(length);
    for (qsizetype i = 0; i < m_display.size(); ++i) {
        QChar &c = m_display[i];
        if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\r' && i + 1 < m_display.size() && m_display.at(i + 1) == u'\n')
            c = QChar(0x200B); // the "\r" of a "\r\n" takes no room
    }
    m_layout = std::make_unique<QTextLayout>(m_display, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
}

void SelectableCutText::breakLines(int width) const
{
    m_layout->beginLayout();
    qreal y = 0;
    int count = 0;
    qsizetype laidOut = 0;
    while (m_maximumLines == 0 || count < m_maximumLines) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + m_lineSpacing;
        laidOut = line.textStart() + line.textLength();
        ++count;
    }
    // Lines left unmade are simply not drawn.
    m_layout->endLayout();
    m_cut = laidOut < m_text.size();
    m_layoutHeight = count == 0 ? QFontMetrics(m_font).height() : int(std::ceil(y - m_lineSpacing));
}

} // namespace quillmere
