#pragma once

#include "services/AppContext.h"
#include "services/LaunchOptions.h"
#include "settings/home/DeviceMenuButton.h"
#include "settings/home/HomePageRules.h"
#include "settings/home/SegmentedSelector.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>

class QAbstractButton;
class QMessageBox;

namespace quillmere {

class AppState;
class CalibrationErrorAlert;
class ConfigManager;
class ConfigureCard;
class DeviceDiscovery;
class FittedLabel;
class GetStartedCard;
class InputDevicesCard;
class PageCalibrationLaunch;
class StatsManager;
class UsageCard;
class ViewAppearance;

// The first page of the settings window: how to dictate now, mode and activation, the
// camera and microphone, the usage figures, and where outside calibration requests land.
// Each section is a card of its own; the page binds them to the configuration, the
// devices found and the usage figures, and writes through the page rules.
class HomePageView : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPendingLaunchDelay{100};

    // Uses the context's routing state, configuration manager and runner.
    HomePageView(const AppContext &context, const LaunchValues &launch, QWidget *parent = nullptr);
    // A launch still waiting for its 0.1 s is started now: a request is never lost.
    ~HomePageView() override;

    PageCalibrationLaunch &calibration() const { return *m_launch; }
    StatsManager &stats() const { return *m_stats; }
    DeviceDiscovery &devices() const { return *m_devices; }
    SegmentedSelector *modeSelector() const;
    SegmentedSelector *activationSelector() const;
    DeviceMenuButton *cameraMenu() const;
    DeviceMenuButton *microphoneMenu() const;
    QAbstractButton *editShortcutsButton() const;
    QStringList stepTexts() const;
    // Each step's title and subtitle labels, in order.
    QList<std::array<FittedLabel *, 2>> stepLabels() const;
    QList<QWidget *> stepBadges() const;
    FittedLabel *modeHintLabel() const;
    FittedLabel *activationHintLabel() const;
    QString activationHintText() const;
    QStringList usageTexts() const;
    QMessageBox *alert() const;

    void startPendingHomeCalibration();

private:
    void refresh();
    void refreshUsage();
    void fillDeviceMenu(DeviceKind kind);
    QString defaultDeviceName(DeviceKind kind) const;

    AppState *m_appState;
    ConfigManager *m_manager;
    StatsManager *m_stats;
    DeviceDiscovery *m_devices;
    PageCalibrationLaunch *m_launch;
    CalibrationErrorAlert *m_alert;
    ViewAppearance *m_appearance = nullptr;
    QTimer m_pendingLaunch;
    QString m_lastCalibrationPath;

    GetStartedCard *m_getStarted = nullptr;
    ConfigureCard *m_configure = nullptr;
    InputDevicesCard *m_inputDevices = nullptr;
    UsageCard *m_usage = nullptr;
};

} // namespace quillmere
