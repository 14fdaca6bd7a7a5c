#pragma once

#include "components/ClickableSurface.h"
#include "services/CalibrationConnectedDisplay.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QScrollArea;
class QScrollBar;

namespace quillmere {

// The width of every card of the monitor picker `widgetWidth` wide holding `count` cards.
qreal displayMapCardWidth(qreal widgetWidth, qsizetype count, qreal canvasPadding, qreal cardSpacing);

// Where `display` sits relative to the primary display of `displays`: "Main", "Left of
// main", "Right of main", "Above main", "Below main" or "External".
QString displayPositionLabel(const CalibrationConnectedDisplay &display,
                             const QList<CalibrationConnectedDisplay> &displays);

// One display's card in the picker: a plain button, with no hover or press look of its
// own. Its accessible name is the display's name, its value "Selected" or "Not selected".
class DisplayMapCard : public ClickableSurface
{
    Q_OBJECT

public:
    DisplayMapCard(const CalibrationConnectedDisplay &display, QString positionLabel, bool isOnly,
                   QWidget *parent = nullptr);

    const CalibrationConnectedDisplay &display() const { return m_display; }
    bool isActive() const { return m_active; }
    void setActive(bool active);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CalibrationConnectedDisplay m_display;
    QString m_positionLabel;
    bool m_isOnly;
    bool m_active = false;
};

// The monitor picker: one card per connected display, in display order, in a row that
// scrolls sideways when the cards do not fit. Clicking a card reports it through
// `toggleRequested`; the caller decides what that means and passes new active ids.
// A row that overflows shows a thin bar under the cards, and a vertical wheel scrolls
// it sideways, so a mouse alone reaches every card.
class CalibrationDisplayMapView : public QWidget
{
    Q_OBJECT

public:
    CalibrationDisplayMapView(QList<CalibrationConnectedDisplay> displays, QSet<QString> activeDisplayIDs,
                              qreal mapHeight = 102, qreal cardHeight = 76, qreal cardSpacing = 10,
                              qreal canvasPadding = 12, QWidget *parent = nullptr);

    const QList<CalibrationConnectedDisplay> &displays() const { return m_displays; }
    // The caller's new selection after a toggle.
    void setActiveDisplayIDs(const QSet<QString> &ids);

    // The cards, in display order.
    const QList<DisplayMapCard *> &cards() const { return m_cards; }
    qreal cardWidth() const;

    QSize sizeHint() const override;

    // The horizontal bar under the cards: shown only while the row overflows.
    QScrollBar *rowScrollBar() const { return m_bar; }

signals:
    // A card was clicked; never sent when there is only one display.
    void toggleRequested(const CalibrationConnectedDisplay &display);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutCards();

    QList<CalibrationConnectedDisplay> m_displays; // as given
    QSet<QString> m_activeDisplayIDs;
    qreal m_mapHeight;
    qreal m_cardHeight;
    qreal m_cardSpacing;
    qreal m_canvasPadding;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QScrollBar *m_bar = nullptr;
    QList<DisplayMapCard *> m_cards;
};

} // namespace quillmere
