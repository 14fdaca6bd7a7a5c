#pragma once

#include "services/SettingsPages.h"

#include <QList>
#include <QWidget>

class QScrollArea;

namespace quillmere {

class SettingsSidebarRowView;

// The sidebar's rounded panel: one row per settings page, in the page table's order.
// It keeps no state of its own: the shell sets the selection and the labels, and a
// row's click asks the shell for its page.
class SettingsSidebarView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 14;
    static constexpr qreal kOutlineWidth = 0.75;
    static constexpr qreal kRowCornerRadius = 12;
    // Space around each row's content: above, left, below, right.
    static constexpr int kRowTopInset = 3;
    static constexpr int kRowBottomInset = 3;
    static constexpr int kRowTrailingInset = 6;

    SettingsSidebarView(SettingsPage selectedPage, bool showsLabels, int rowLeadingInset, QWidget *parent = nullptr);

    void setSelectedPage(SettingsPage page);
    void setShowsLabels(bool shows);

    SettingsSidebarRowView *row(SettingsPage page) const;

signals:
    void pageClicked(quillmere::SettingsPage page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<SettingsSidebarRowView *> m_rows;
};

} // namespace quillmere
