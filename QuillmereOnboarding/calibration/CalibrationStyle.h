#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QVBoxLayout;
class QWidget;

// Fonts, colours and text placement shared by the calibration screen's layers.
namespace quillmere::calibrationstyle {

// The system's fixed-width font at `pixels` device-independent pixels (GUI thread only).
QFont monospacedFont(qreal pixels, QFont::Weight weight = QFont::Normal);
// The system font at `pixels`, kept like monospacedFont.
QFont textFont(qreal pixels, QFont::Weight weight = QFont::Normal);
// An opaque grey of the given white level, 0 to 1.
QColor whiteLevel(qreal level);
// A 1-wide outline of a closed shape, butt caps and mitre joins.
QPen hairlinePen(const QColor &color, qreal width = 1);

// `text` on one line, its box centred on `center`.
void drawTextCenteredAt(QPainter &painter, const QPointF &center, const QString &text, const QFont &font,
                        const QColor &color);
// The rectangle `text` takes on one line, centred on `center`.
QRectF textBoxCenteredAt(const QPointF &center, const QString &text, const QFont &font);

// A full-screen layer's column: no margins or spacing, led by a stretch. The caller adds
// its items and a closing stretch, which centres them vertically.
QVBoxLayout *overlayColumn(QWidget *overlay);
// Gives every direct child of `stack` the stack's whole area (a layer stack).
void fillWithChildren(QWidget *stack);

} // namespace quillmere::calibrationstyle
