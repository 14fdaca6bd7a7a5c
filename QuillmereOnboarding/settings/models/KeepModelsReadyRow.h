#pragma once

#include "components/SettingsCardSurface.h"
#include "runtime_files/QuillmereAppConfig.h"

class QMenu;

namespace quillmere {

class ClampedTextLabel;
class MenuPillButton;

// The keep-models-ready section: how long the models stay ready in On-Demand mode.
class KeepModelsReadyRow : public SettingsCardSurface
{
    Q_OBJECT

public:
    static constexpr int kMenuWidth = 160;

    explicit KeepModelsReadyRow(QWidget *parent = nullptr);

    // Shows the configuration's retention; the menu checks it when opened.
    void setConfig(const QuillmereAppConfig &config);

    MenuPillButton *menu() const { return m_menu; }
    ClampedTextLabel *description() const { return m_description; }

signals:
    void automaticRetentionRequested();
    void idleTimeoutSelected(qint64 seconds);

private:
    void buildMenu(QMenu *menu);

    QuillmereAppConfig m_config;
    ClampedTextLabel *m_description = nullptr;
    MenuPillButton *m_menu = nullptr;
};

} // namespace quillmere
