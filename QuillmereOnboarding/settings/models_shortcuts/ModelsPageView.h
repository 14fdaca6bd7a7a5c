#pragma once

#include <QString>
#include <QWidget>

namespace quillmere {

class ConfigManager;

// The "Models" page of the settings window; built afresh each time it is selected.
class ModelsPageView : public QWidget
{
    Q_OBJECT

public:
    ModelsPageView(ConfigManager *configManager, QWidget *parent = nullptr);
};

} // namespace quillmere
