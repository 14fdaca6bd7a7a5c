#include "components/TextLines.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextOption>

#include <atomic>

namespace quillmere {

namespace {

struct WrapKey {
    QString text;
    QString font;
    qreal width = 0;
    int maximumLines = 0;
    QList<QTextLayout::FormatRange> formats;

    friend bool operator==(const WrapKey &a, const WrapKey &b)
    {
        return a.text == b.text && a.font == b.font && a.width == b.width && a.maximumLines == b.maximumLines &&
               a.formats == b.formats;
    }
    friend size_t qHash(const WrapKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.text, key.font, key.width, key.maximumLines, key.formats.size());
    }
};

QList<WrappedLine> laidOutLines(const QString &text, const QFont &font, qreal width, int maximumLines,
                                const QList<QTextLayout::FormatRange> &formats)
{
    QList<WrappedLine> lines;
    QTextLayout layout(text, font);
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

QList<WrappedLine> wrapLines(const QString &text, const QFont &font, qreal width, int maximumLines,
                             const QList<QTextLayout::FormatRange> &formats)
{
    // Per thread, as any thread may lay out text for an image.
    thread_local TextMemo<WrapKey, QList<WrappedLine>> known(2048);
    WrapKey key{text, font.key(), width, maximumLines, formats};
    if (const QList<WrappedLine> *lines = known.find(key))
        return *lines;
    return known.insert(std::move(key), laidOutLines(text, font, width, maximumLines, formats));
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
