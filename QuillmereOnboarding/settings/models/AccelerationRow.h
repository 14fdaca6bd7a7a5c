#pragma once

#include "components/SettingsCardSurface.h"
#include "settings/models/ModelsPageRules.h"

class QMenu;

namespace quillmere {

class ClampedTextLabel;
class MenuPillButton;

// The acceleration section: the backend menu, or a fixed "Off" where the selected model
// runs without acceleration.
class AccelerationRow : public SettingsCardSurface
{
    Q_OBJECT

public:
    static constexpr int kControlWidth = 88;

    explicit AccelerationRow(QWidget *parent = nullptr);

    // Shows the configuration's backend; the menu is offered only with the Best model.
    void setConfig(const QuillmereAppConfig &config, bool bestModelSelected);

    MenuPillButton *menu() const { return m_menu; }
    MenuPillButton *offPill() const { return m_offPill; }
    ClampedTextLabel *description() const { return m_description; }

signals:
    // A backend picked in the menu, by its stored value.
    void backendSelected(const QString &value);

private:
    void buildMenu(QMenu *menu);

    BackendOption m_selected;
    ClampedTextLabel *m_description = nullptr;
    MenuPillButton *m_menu = nullptr;
    MenuPillButton *m_offPill = nullptr;
};

} // namespace quillmere
