#include "calibration/ZoneGridLayer.h"

#include "calibration/CalibrationStyle.h"
#include "calibration/ZoneLayout.h"
#include "components/DesignTokens.h"
#include "components/ZoneGridView.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quillmere {

namespace {

void paintCell(QPainter &p, const QRectF &cell, const QString &label, const QColor &stroke, const QColor &text)
{
    // Aliased: a 1-wide outline on whole pixels stays one sharp pixel instead of two faint ones.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(calibrationstyle::hairlinePen(stroke));
    p.drawRect(cell);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = calibrationstyle::monospacedFont(ZoneGridLayer::kLabelPixels);
    const QFontMetricsF metrics(font);
    const QRectF box(cell.left() + ZoneGridLayer::kLabelInsetX,
                     cell.top() + ZoneGridLayer::kLabelCenterY - metrics.height() / 2,
                     metrics.horizontalAdvance(label) + 4, metrics.height());
    p.setFont(font);
    p.setPen(text);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
}

// `textPrimary` at 0.03 over the app background, on which the grid always lies, as the
// opaque colour it makes there: a frame then fills a quarter of the screen instead of
// blending it, which at scale 2 halves the cost of the grid.
const QColor &litCellFill()
{
    static const QColor fill = [] {
        const QColor &top = tokens::textPrimary();
        const QColor &under = tokens::appBackground();
        const auto mix = [](float a, float b) { return a * 0.03f + b * 0.97f; };
        return QColor::fromRgbF(mix(top.redF(), under.redF()), mix(top.greenF(), under.greenF()),
                                mix(top.blueF(), under.blueF()));
    }();
    return fill;
}

} // namespace

ZoneGridLayer::ZoneGridLayer(int nZones, int activeZone, QWidget *parent)
    : QWidget(parent)
    , m_nZones(nZones)
    , m_activeZone(activeZone)
    , m_labels(zoneLabels(nZones))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZoneGridLayer::setZones(int nZones, int activeZone)
{
    if (nZones == m_nZones && activeZone == m_activeZone)
        return;
    if (nZones != m_nZones)
        m_labels = zoneLabels(nZones);
    m_nZones = nZones;
    m_activeZone = activeZone;
    update();
}

void ZoneGridLayer::paintGrid(QPainter &p, const QSizeF &size) const
{
    if (zoneColumns(m_nZones) == 0)
        return;
    p.save();
    const QColor labelColor = calibrationstyle::whiteLevel(0.235);
    for (int zone = 0; zone < m_nZones; ++zone) {
        if (zone == m_activeZone)
            continue;
        if (const auto cell = zoneCellRect(m_nZones, zone, size))
            paintCell(p, *cell, zoneLabel(m_labels, zone), calibrationGridLine(), labelColor);
    }
    if (m_activeZone >= 0 && m_activeZone < m_nZones) {
        if (const auto cell = zoneCellRect(m_nZones, m_activeZone, size)) {
            p.fillRect(*cell, litCellFill());
            paintCell(p, *cell, zoneLabel(m_labels, m_activeZone), calibrationZoneStroke(), tokens::textSecondary());
        }
    }
    p.restore();
}

void ZoneGridLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintGrid(painter, size());
}

} // namespace quillmere
