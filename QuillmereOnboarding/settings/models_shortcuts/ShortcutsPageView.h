#pragma once

#include <QString>
#include <QWidget>

namespace quillmere {

class ConfigManager;

// The "Shortcuts" page of the settings window; built afresh each time it is selected.
class ShortcutsPageView : public QWidget
{
    Q_OBJECT

public:
    ShortcutsPageView(ConfigManager *configManager, QWidget *parent = nullptr);
};

} // namespace quillmere
