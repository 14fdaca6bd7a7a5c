#pragma once

#include "services/AppContext.h"
#include "services/LaunchOptions.h"
#include "settings/home/HomePageRules.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <chrono>

class QLabel;
class QMessageBox;

namespace quillmere {

class AppState;
class CalibrationErrorAlert;
class CalibrationRunner;
class ConfigManager;
class DeviceDiscovery;
class FittedLabel;
class PageCalibrationLaunch;
class StatsManager;
class ViewAppearance;

// A painted two-segment control; a click on a segment, or an arrow key or Space while it
// has focus, reports the value chosen.
class SegmentedSelector : public QWidget
{
    Q_OBJECT

public:
    SegmentedSelector(QList<SelectorOption> options, int width, int height, QWidget *parent = nullptr);
    void setSelectedValue(const QString &value);
    // The highlighted segment, or -1 when the stored value is in neither option.
    int selectedIndex() const { return m_selected; }
    QRect segmentRect(int index) const;

signals:
    void optionClicked(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<SelectorOption> m_options;
    int m_selected = -1;
};

// The face of a device menu: a symbol, the current device and a chevron.
class DeviceMenuButton : public QToolButton
{
    Q_OBJECT

public:
    DeviceMenuButton(const QString &symbol, QWidget *parent = nullptr);

    // Sized for at most a short name: a longer one is elided where it is drawn.
    static constexpr int kHintTextWidth = 220;
    static constexpr int kHintCharacters = 64;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// The first page of the settings window: how to dictate now, mode and activation, the
// camera and microphone, the usage figures, and where outside calibration requests land.
class HomePageView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kModeSelectorWidth = 182;
    static constexpr int kControlHeight = 25;
    static constexpr std::chrono::milliseconds kPendingLaunchDelay{100};

    // Uses the context's routing state, configuration manager and runner.
    HomePageView(const AppContext &context, const LaunchValues &launch, QWidget *parent = nullptr);
    // A launch still waiting for its 0.1 s is started now: a request is never lost.
    ~HomePageView() override;

    PageCalibrationLaunch &calibration() const { return *m_launch; }
    StatsManager &stats() const { return *m_stats; }
    DeviceDiscovery &devices() const { return *m_devices; }
    SegmentedSelector *modeSelector() const { return m_modeSelector; }
    SegmentedSelector *activationSelector() const { return m_activationSelector; }
    DeviceMenuButton *cameraMenu() const { return m_cameraMenu; }
    DeviceMenuButton *microphoneMenu() const { return m_microphoneMenu; }
    QAbstractButton *editShortcutsButton() const { return m_editShortcuts; }
    QStringList stepTexts() const;
    // Each step's title and subtitle labels, in order.
    QList<std::array<FittedLabel *, 2>> stepLabels() const { return m_steps; }
    QList<QWidget *> stepBadges() const { return m_badges; }
    FittedLabel *modeHintLabel() const { return m_modeHint; }
    FittedLabel *activationHintLabel() const { return m_activationHint; }
    QString activationHintText() const;
    QStringList usageTexts() const;
    QMessageBox *alert() const;

    void startPendingHomeCalibration();

private:
    QWidget *makeGetStarted();
    QWidget *makeConfigureCard();
    QWidget *makeInputDevices();
    QWidget *makeUsage();
    void refresh();
    void refreshUsage();
    void buildDeviceMenu(QMenu *menu, bool camera);

    AppState *m_appState;
    ConfigManager *m_manager;
    StatsManager *m_stats;
    DeviceDiscovery *m_devices;
    PageCalibrationLaunch *m_launch;
    CalibrationErrorAlert *m_alert;
    ViewAppearance *m_appearance = nullptr;
    QTimer m_pendingLaunch;
    QString m_lastCalibrationPath;

    QList<std::array<FittedLabel *, 2>> m_steps;
    QList<QWidget *> m_badges;
    FittedLabel *m_modeHint = nullptr;
    FittedLabel *m_activationHint = nullptr;
    SegmentedSelector *m_modeSelector = nullptr;
    SegmentedSelector *m_activationSelector = nullptr;
    QAbstractButton *m_editShortcuts = nullptr;
    DeviceMenuButton *m_cameraMenu = nullptr;
    DeviceMenuButton *m_microphoneMenu = nullptr;
    QList<QLabel *> m_usageFigures;
};

} // namespace quillmere
