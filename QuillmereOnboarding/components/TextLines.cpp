#include "components/TextLines.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QTextOption>

#include <atomic>
#include <memory>

namespace quillmere {

namespace {

QList<WrappedLine> laidOutLines(const QString &text, const QFont &font, const QPaintDevice &device, qreal width,
                                int maximumLines, const QList<QTextLayout::FormatRange> &formats)
{
    QList<WrappedLine> lines;
    QTextLayout layout(text, font, const_cast<QPaintDevice *>(&device));
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (maximumLines == 0 || lines.size() < maximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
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
    return qHashMulti(seed, key.text, key.font, key.formats.size(), key.dpi, key.devicePixelRatio, key.width, key.lines,
                      key.scale, key.flags, key.settings.size());
}

QString textMemoFont(const QFont &font)
{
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
    if (const QList<WrappedLine> *lines = known.find(key))
        return *lines;
    return known.insert(std::move(key), laidOutLines(text, font, device, width, maximumLines, formats));
}

const QTextLayout &laidOutLine(const QString &text, const QFont &font, const QPaintDevice &device,
                               Qt::LayoutDirection direction, const QList<QTextLayout::FormatRange> &formats)
{
    static TextMemo<std::shared_ptr<QTextLayout>> known(1024);
    TextMemoKey key(text, font, device);
    key.formats = formats;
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
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return *known.insert(std::move(key), std::move(layout));
}

quint64 fontsGeneration()
{
    static std::atomic<quint64> generation{0};
    static const bool watching = [] {
        if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(application, &QGuiApplication::fontDatabaseChanged, application,
                             [] { generation.fetch_add(1); });
        return true;
    }();
    Q_UNUSED(watching);
    return generation.load();
}

QString elidedLine(const QString &text, const QFont &font, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace quillmere
