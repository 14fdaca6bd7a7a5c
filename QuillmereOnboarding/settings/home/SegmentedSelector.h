#pragma once

#include "settings/home/HomePageRules.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace quillmere {

// A painted two-segment control; a click on a segment, or an arrow key, Space or Return while it
// has focus, reports the value chosen. A label cut by its segment is whole in the tooltip
// over that segment; the accessible name holds every label whole.
class SegmentedSelector : public QWidget
{
    Q_OBJECT

public:
    SegmentedSelector(QList<SelectorOption> options, int width, int height, QWidget *parent = nullptr);
    void setSelectedValue(const QString &value);
    // The highlighted segment, or -1 when the stored value is in neither option.
    int selectedIndex() const { return m_selected; }
    QRect segmentRect(int index) const;
    // The label as its segment shows it: whole, or cut at its end.
    QString shownLabel(int index) const;
    bool isLabelCut(int index) const;

signals:
    void optionClicked(const QString &value);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<SelectorOption> m_options;
    int m_selected = -1;
};

} // namespace quillmere
