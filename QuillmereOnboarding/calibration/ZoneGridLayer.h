#pragma once

#include <QStringList>
#include <QWidget>

namespace quillmere {

// The outlines of the calibration zones across the whole screen, with the zone being
// calibrated lit. Counts without a layout (below 2) draw nothing; any active zone outside
// 0 to n - 1 lights none.
class ZoneGridLayer : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kLabelInsetX = 14;
    static constexpr qreal kLabelCenterY = 18;
    static constexpr qreal kLabelPixels = 13;

    ZoneGridLayer(int nZones, int activeZone, QWidget *parent = nullptr);

    int nZones() const { return m_nZones; }
    int activeZone() const { return m_activeZone; }
    void setZones(int nZones, int activeZone);

    // Draws the grid into `size` at the painter's origin (what paintEvent draws).
    void paintGrid(QPainter &painter, const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_nZones;
    int m_activeZone;
    QStringList m_labels;
};

} // namespace quillmere
