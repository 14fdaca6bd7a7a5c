#pragma once

#include "services/AppContext.h"
#include "settings/models/AccelerationRow.h"
#include "settings/models/KeepModelsReadyRow.h"

#include <QList>
#include <QWidget>

namespace quillmere {

class ClampedTextLabel;
class ConfigManager;
class MenuPillButton;
class ModelCardView;
class WritingCleanupCard;

// The settings page of the speech model, its acceleration, how long models stay ready
// and the writing cleanup. It keeps no state: everything is redrawn from the manager.
class ModelsPageView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBackendControlWidth = AccelerationRow::kControlWidth;
    static constexpr int kIdleControlWidth = KeepModelsReadyRow::kMenuWidth;

    // Uses the context's configuration manager.
    explicit ModelsPageView(const AppContext &context, QWidget *parent = nullptr);

    QList<ModelCardView *> modelCards() const { return m_cards; }
    MenuPillButton *accelerationMenu() const { return m_acceleration->menu(); }
    MenuPillButton *accelerationOffPill() const { return m_acceleration->offPill(); }
    ClampedTextLabel *accelerationDescription() const { return m_acceleration->description(); }
    ClampedTextLabel *keepReadyDescription() const { return m_keepReady->description(); }
    MenuPillButton *keepReadyMenu() const { return m_keepReady->menu(); }
    WritingCleanupCard *cleanupCard() const { return m_cleanupCard; }

private:
    void refresh();

    ConfigManager *m_manager;
    QList<ModelCardView *> m_cards;
    AccelerationRow *m_acceleration = nullptr;
    KeepModelsReadyRow *m_keepReady = nullptr;
    WritingCleanupCard *m_cleanupCard = nullptr;
};

} // namespace quillmere
