#include "components/TextLines.h"

#include <QFontMetricsF>
#include <QTextOption>

namespace quillmere {

QList<WrappedLine> wrapLines(const QString &text, const QFont &font, qreal width, int maximumLines,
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

QString elidedLine(const QString &text, const QFont &font, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace quillmere
