#pragma once

#include "components/ClickableSurface.h"

namespace quillmere {

class FittedLabel;
class SettingsIconView;

// One entry of the settings sidebar: a page's symbol and, when expanded, its label.
// 34 pt tall and as wide as the sidebar; a click anywhere on that band (or Space,
// Return, Enter) emits clicked(). It draws no background: the selection and hover
// highlight behind it belong to the sidebar. Its selection is the caller's to set.
class SettingsSidebarRowView : public ClickableSurface
{
    Q_OBJECT

public:
    static constexpr int kHeight = 34;
    static constexpr int kIconFrameWidth = 18;
    static constexpr int kLabelSpacing = 11;
    static constexpr qreal kLabelMinimumScale = 0.84;

    SettingsSidebarRowView(const QString &symbolName, const QString &label, qreal iconSize, bool isSelected,
                           bool showsLabel, QWidget *parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    void setShowsLabel(bool shows);

    SettingsIconView *iconView() const { return m_icon; }
    FittedLabel *labelView() const { return m_label; }
    QColor iconColor() const;
    QColor labelColor() const;
    QFont labelFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override;

private:
    void applyLook();

    bool m_showsLabel;
    SettingsIconView *m_icon;
    FittedLabel *m_label;
};

} // namespace quillmere
