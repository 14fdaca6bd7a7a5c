#include "calibration/CalibrationStyle.h"

#include "components/DesignTokens.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>
#include <QWidget>

namespace quillmere::calibrationstyle {

QFont monospacedFont(qreal pixels, QFont::Weight weight)
{
    // The system's fixed font may name an alias ("monospace"); the installed family it
    // resolves to is what the text is drawn in.
    static const QString family = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setStyleHint(QFont::TypeWriter);
        return QFontInfo(fixed).family();
    }();
    // Looked up once per size and weight: the layers ask for their fonts on every frame.
    static QHash<QPair<qreal, int>, QFont> fonts;
    const QPair<qreal, int> key(pixels, int(weight));
    auto found = fonts.constFind(key);
    if (found == fonts.constEnd())
        found = fonts.insert(key, tokens::fontInFamily(family, pixels, weight));
    return *found;
}

QFont textFont(qreal pixels, QFont::Weight weight)
{
    static QHash<QPair<qreal, int>, QFont> fonts;
    const QPair<qreal, int> key(pixels, int(weight));
    auto found = fonts.constFind(key);
    if (found == fonts.constEnd())
        found = fonts.insert(key, tokens::systemFont(pixels, weight));
    return *found;
}

QColor whiteLevel(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

QPen hairlinePen(const QColor &color, qreal width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QRectF textBoxCenteredAt(const QPointF &center, const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    return QRectF(center - QPointF(size.width() / 2, size.height() / 2), size);
}

void drawTextCenteredAt(QPainter &painter, const QPointF &center, const QString &text, const QFont &font,
                        const QColor &color)
{
    // Wider than the text by a little, so rounding never wraps or clips it.
    const QRectF box = textBoxCenteredAt(center, text, font).adjusted(-2, 0, 2, 0);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

QVBoxLayout *overlayColumn(QWidget *overlay)
{
    auto *column = new QVBoxLayout(overlay);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    return column;
}

void fillWithChildren(QWidget *stack)
{
    for (QWidget *child : stack->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(stack->rect());
}

} // namespace quillmere::calibrationstyle
