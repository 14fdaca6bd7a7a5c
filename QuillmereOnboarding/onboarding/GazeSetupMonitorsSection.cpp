/*
 * Shows the "Monitors" caption with a count of selected monitors on the same baseline, a hint line
 * from the product texts, and a slot that holds a CalibrationDisplayMapView. The owner pushes
 * state in through setCountText and showDisplays. Card clicks leave through toggleRequested, and
 * mapReplaced tells the owner that a new map went in, so it can fix the focus chain.
 */
#include "onboarding/GazeSetupMonitorsSection.h"

#include "components/CalibrationDisplayMapView.h"
#include "components/DesignTokens.h"
#include "components/TokenLabel.h"
#include "platform/ProductTexts.h"

#include <QBoxLayout>
#include <QLabel>

namespace quillmere {

GazeSetupMonitorsSection::GazeSetupMonitorsSection(QWidget *parent)
    : QWidget(parent)
{
    auto *monitors = new QVBoxLayout(this);
    monitors->setContentsMargins(0, 0, 0, 0);
    monitors->setSpacing(6);
    auto *monitorsHeader = new QHBoxLayout;
    monitorsHeader->setSpacing(8);
    monitorsHeader->addWidget(
        makeTokenLabel(QStringLiteral("Monitors"), tokens::rowLabelFont(), tokens::textSecondary()), 0,
        Qt::AlignBaseline);
    // The stretch pins the count label to the right end of the caption line.
    monitorsHeader->addStretch(1);
    m_count = makeTokenLabel(QString(), tokens::systemFont(11, QFont::Medium), tokens::textTertiary());
    monitorsHeader->addWidget(m_count, 0, Qt::AlignBaseline);
    monitors->addLayout(monitorsHeader);
    monitors->addWidget(makeTokenLabel(platform::productText(platform::ProductText::monitorsMirrorSettings),
                                       tokens::rowDetailFont(), tokens::textTertiary()));
    // The map gets a layout of its own, so showDisplays can swap it without touching the rows
    // above.
    m_mapSlot = new QVBoxLayout;
    m_mapSlot->setContentsMargins(0, 0, 0, 0);
    monitors->addLayout(m_mapSlot);
}

void GazeSetupMonitorsSection::setCountText(const QString &text)
{
    m_count->setText(text);
}

void GazeSetupMonitorsSection::showDisplays(const QList<CalibrationConnectedDisplay> &displays,
                                            const QSet<QString> &selected)
{
    // With the same display list only the ticks change, so the existing map and its focus order
    // stay as they are.
    if (m_map && m_map->displays() == displays) {
        m_map->setActiveDisplayIDs(selected);
        return;
    }
    // The map is made for one set of displays. The old one may be inside its own click
    // handler, so it goes once control returns to the event loop.
    if (m_map) {
        m_map->hide();
        m_mapSlot->removeWidget(m_map);
        m_map->deleteLater();
    }
    m_map = new CalibrationDisplayMapView(displays, selected, kMapHeight, kCardHeight, kCardSpacing, kCanvasPadding);
    connect(m_map, &CalibrationDisplayMapView::toggleRequested, this, &GazeSetupMonitorsSection::toggleRequested);
    m_mapSlot->addWidget(m_map);
    m_map->show(); // at once, not on the layout's next pass
    emit mapReplaced();
}

} // namespace quillmere
