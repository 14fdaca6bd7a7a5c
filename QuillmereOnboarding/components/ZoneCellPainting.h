#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace quillmere {

// One cell of the zone grid: its demonstration window's name and symbol, and the colours
// they take.
struct ZoneCell {
    QRectF rect;
    QString name;
    QString icon;
    bool active;
    QColor nameColor;
    QColor iconColor;
};

// The intro preview's cells but for their words, each rendered once for the device it
// is shown on: a step blits them rather than filling and stroking their outlines and
// drawing their symbols again.
struct ZoneCellImages {
    struct Placement {
        qreal scaleX = 0;
        qreal scaleY = 0;
        QPointF fraction; // of a device pixel, past which the cell's corner lies
        QSizeF cell;
        int dpiX = 0;
        int dpiY = 0;
        bool operator==(const Placement &) const = default;
    };
    struct Entry {
        QImage image;
        Placement placement;
        QString name; // as it fits the cell
    };
    QHash<int, Entry> entries; // by zone, lit or not
};

// The shape every cell is drawn in, lit or not.
void paintZoneCellBackground(QPainter &p, const QRectF &rect, bool active);
// What a cell shows over its shape, in the static grid and in the calibration preview.
void paintStaticCell(QPainter &p, const ZoneCell &c, qreal dotOpacity);
void paintCalibrationCell(QPainter &p, const ZoneCell &c, qreal pulse);

// The intro preview's cell in two parts: the art a typed word leaves alone, blitted from
// `cache` where the painter allows it, and the words.
QRectF introDictationRect(const QRectF &cell);
// What of the dictation line differs between two typed texts: from where the texts shown
// part to the end of the longer one.
QRectF introTypedChange(const QRectF &cell, const QString &before, const QString &after);
void paintIntroCellArt(QPainter &p, const ZoneCell &c);
void paintIntroCellWords(QPainter &p, const ZoneCell &c, const QString &name, const QString &typed);
QString introCellName(const ZoneCell &c);
bool blitIntroCellArt(QPainter &p, const ZoneCell &c, int zone, ZoneCellImages &cache, QString &name);

} // namespace quillmere
