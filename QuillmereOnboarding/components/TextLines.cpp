/*
 * Lays out text with QTextLayout and keeps the results in TextMemo caches keyed by TextMemoKey, so
 * repeated wraps and one-line draws reuse earlier work. wrapLines keeps line spans in a per-thread
 * memo, and laidOutLine keeps whole one-line layouts in one process-wide memo. drawSingleLine
 * draws from such a layout when drawText would lay the text out the same way, and falls back to
 * drawText otherwise. fontsGeneration counts font-database changes, and every memo checks that
 * count to drop entries made with other fonts.
 */
#include "components/TextLines.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <atomic>
#include <memory>

namespace quillmere {

namespace {

// Texts that drawText changes before laying them out (line feeds, tabs, length
// variants) or whose trailing spaces would count: drawn by drawText itself.
bool drawnAsItIs(const QString &text)
{
    // An empty text, or one with leading or trailing whitespace, goes to drawText, since the kept
    // layout would place its spaces differently.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator)
            return false;
    }
    return true;
}

QList<WrappedLine> laidOutLines(const QString &text, const QFont &font, const QPaintDevice &device, qreal width,
                                int maximumLines, const QList<QTextLayout::FormatRange> &formats)
{
    QList<WrappedLine> lines;
    // QTextLayout takes a non-const device pointer, although the device is only read for its
    // metrics.
    QTextLayout layout(text, font, const_cast<QPaintDevice *>(&device));
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // A maximumLines of 0 means no limit, and the loop then ends when createLine has no text left.
    while (maximumLines == 0 || lines.size() < maximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Only the spans and widths are kept; the layout itself is discarded when this function
        // returns.
        lines.append({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

} // namespace

TextMemoKey::TextMemoKey(QString text, const QFont &font, const QPaintDevice &device)
    : text(std::move(text))
    , font(textMemoFont(font))
    , dpi(device.logicalDpiY())
    , devicePixelRatio(device.devicePixelRatioF())
{
}

size_t qHash(const TextMemoKey &key, size_t seed)
{
    // Only the counts of formats and settings are hashed, so keys that differ only in their
    // contents share a bucket; operator== still compares them in full.
    return qHashMulti(seed, key.text, key.font, key.formats.size(), key.dpi, key.devicePixelRatio, key.width, key.lines,
                      key.scale, key.flags, key.settings.size());
}

QString textMemoFont(const QFont &font)
{
    // toString leaves out kerning, hinting and the fallback families, so they are appended to keep
    // fonts that differ only in these apart.
    return font.toString() + u'|' + QString::number(int(font.kerning())) + u'|' +
           QString::number(int(font.hintingPreference())) + u'|' + font.families().join(u',');
}

QList<WrappedLine> wrapLines(const QString &text, const QFont &font, const QPaintDevice &device, qreal width,
                             int maximumLines, const QList<QTextLayout::FormatRange> &formats)
{
    // Per thread, as any thread may lay out text for an image.
    thread_local TextMemo<QList<WrappedLine>> known(2048);
    TextMemoKey key(text, font, device);
    key.formats = formats;
    key.width = width;
    key.lines = maximumLines;
    // The cached list is returned as a copy.
    if (const QList<WrappedLine> *lines = known.find(key))
        return *lines;
    return known.insert(std::move(key), laidOutLines(text, font, device, width, maximumLines, formats));
}

const QTextLayout &laidOutLine(const QString &text, const QFont &font, const QPaintDevice &device,
                               Qt::LayoutDirection direction, const QList<QTextLayout::FormatRange> &formats)
{
    // The memo owns each layout, and the returned reference is valid only until this memo next
    // clears, after a font change or on reaching its limit.
    static TextMemo<std::shared_ptr<QTextLayout>> known(1024);
    TextMemoKey key(text, font, device);
    key.formats = formats;
    // flags keeps the same text laid out in opposite directions apart.
    key.flags = int(direction);
    if (const std::shared_ptr<QTextLayout> *layout = known.find(key))
        return **layout;
    auto layout = std::make_shared<QTextLayout>(text, font, const_cast<QPaintDevice *>(&device));
    layout->setFormats(formats);
    QTextOption option;
    option.setTextDirection(direction);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        // The line sits at the origin, so drawSingleLine can offset it by the rectangle's corner.
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return *known.insert(std::move(key), std::move(layout));
}

quint64 fontsGeneration()
{
    static std::atomic<quint64> generation{0};
    // The connection is made once, on the first call, and only if a GUI application exists at that
    // point.
    static const bool watching = [] {
        if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(application, &QGuiApplication::fontDatabaseChanged, application,
                             [] { generation.fetch_add(1); });
        return true;
    }();
    Q_UNUSED(watching);
    return generation.load();
}

// Draws `text` as drawText(rect, horizontal | AlignVCenter | TextSingleLine) does, with
// the same placement and clip, from the kept layout.
void drawSingleLine(QPainter &painter, const QRectF &rect, Qt::Alignment horizontal, const QString &text)
{
    // Right-to-left painters also fall back, because the kept layout is looked up with the
    // painter's direction but placed here with left-to-right arithmetic.
    if (!drawnAsItIs(text) || painter.layoutDirection() != Qt::LeftToRight) {
        painter.drawText(rect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text);
        return;
    }
    const QTextLine line = laidOutLine(text, painter.font(), *painter.device(), painter.layoutDirection()).lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    const qreal advance = line.horizontalAdvance();
    // The line is centred vertically on its ascent plus descent, as AlignVCenter does.
    const qreal y = (rect.height() - height) / 2;
    qreal boundsX = 0;
    qreal x = 0;
    // The pen position uses the advance and the overflow test uses the natural width. In a
    // rectangle 100 wide with an advance of 60, right alignment draws at x 40 and centring draws
    // at x 20.
    if (horizontal & Qt::AlignRight) {
        boundsX = rect.width() - width;
        x = rect.width() - advance;
    } else if (horizontal & Qt::AlignHCenter) {
        boundsX = (rect.width() - width) / 2;
        x = (rect.width() - advance) / 2;
    }
    // The clip is set only when the text overflows, so most labels skip the save and restore.
    const bool clips = !rect.contains(QRectF(rect.x() + boundsX, rect.y() + y, width, height));
    if (clips) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(rect.x() + x, rect.y() + y));
    if (clips)
        painter.restore();
}

QString elidedLine(const QString &text, const QFont &font, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace quillmere
