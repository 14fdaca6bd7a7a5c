#pragma once

#include "services/SettingsPages.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillmere {

// Which content the application's windows show.
enum class AppMode { onboarding, settings, calibrationOnly };

// The onboarding flow's steps; the integer is the raw value.
enum class OnboardingStep { setup = 0, configuration = 1, calibration = 2 };
const QList<OnboardingStep> &allOnboardingSteps();

// Where a calibration stands. Two failed stages are equal only with equal messages.
class CalibrationStage
{
public:
    enum class Kind { failed, ready, calibrating, done };

    CalibrationStage() = default;
    static CalibrationStage failed(const QString &message) { return CalibrationStage(Kind::failed, message); }
    static CalibrationStage ready() { return CalibrationStage(Kind::ready); }
    static CalibrationStage calibrating() { return CalibrationStage(Kind::calibrating); }
    static CalibrationStage done() { return CalibrationStage(Kind::done); }

    Kind kind() const { return m_kind; }
    // The failure's message; empty for every other stage.
    QString message() const { return m_message; }

    friend bool operator==(const CalibrationStage &a, const CalibrationStage &b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::failed || a.m_message == b.m_message);
    }

private:
    explicit CalibrationStage(Kind kind, const QString &message = QString())
        : m_kind(kind)
        , m_message(kind == Kind::failed ? message : QString())
    {
    }
    Kind m_kind = Kind::ready;
    QString m_message;
};

// The routing state: which content the windows show and where in it the user stands.
// Created once at start-up and changed only on the GUI thread.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quillmere::AppMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(quillmere::OnboardingStep step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(quillmere::CalibrationStage calibrationStage READ calibrationStage WRITE setCalibrationStage NOTIFY
                   calibrationStageChanged)
    Q_PROPERTY(quillmere::SettingsPage selectedPage READ selectedPage WRITE setSelectedPage NOTIFY selectedPageChanged)
    Q_PROPERTY(bool shouldStartCalibrationOnHomeAppear READ shouldStartCalibrationOnHomeAppear WRITE
                   setShouldStartCalibrationOnHomeAppear NOTIFY shouldStartCalibrationOnHomeAppearChanged)

public:
    // Chooses the mode: force settings, then force onboarding, then calibration only,
    // then whether onboarding was completed. Only a later change of the settings route
    // file is applied; one already there now is not.
    AppState(bool forceOnboarding, bool forceSettings, bool calibrationOnly, std::optional<OnboardingStep> initialStep,
             std::optional<SettingsPage> initialPage, bool startCalibration, QObject *parent = nullptr);

    AppMode mode() const { return m_mode; }
    void setMode(AppMode mode);
    OnboardingStep step() const { return m_step; }
    void setStep(OnboardingStep step);
    CalibrationStage calibrationStage() const { return m_calibrationStage; }
    void setCalibrationStage(const CalibrationStage &stage);
    SettingsPage selectedPage() const { return m_selectedPage; }
    void setSelectedPage(SettingsPage page);
    bool shouldStartCalibrationOnHomeAppear() const { return m_shouldStartCalibrationOnHomeAppear; }
    void setShouldStartCalibrationOnHomeAppear(bool start);

    // The settings route file's modification time as last seen; 0 before any.
    double routeMtime() const { return m_routeMtime; }

    // Applies the settings route file when its modification time changed since last
    // seen, then brings the application forward. True when a changed file was applied.
    bool checkSettingsRoute();

    // What bringing the application forward does; by default every shown or minimised
    // window is restored, raised and activated.
    void setApplicationActivator(std::function<void()> activator);

signals:
    void modeChanged(quillmere::AppMode mode);
    void stepChanged(quillmere::OnboardingStep step);
    void calibrationStageChanged(const quillmere::CalibrationStage &stage);
    void selectedPageChanged(quillmere::SettingsPage page);
    void shouldStartCalibrationOnHomeAppearChanged(bool start);

private:
    AppMode m_mode = AppMode::onboarding;
    OnboardingStep m_step = OnboardingStep::setup;
    CalibrationStage m_calibrationStage = CalibrationStage::ready();
    SettingsPage m_selectedPage = SettingsPage::home;
    bool m_shouldStartCalibrationOnHomeAppear = false;
    double m_routeMtime = 0;
    std::function<void()> m_activateApplication;
};

// The calibration model the configuration file names ("calibration_path", read straight
// from the file), else the default model file.
QString configuredCalibrationModelURL();

} // namespace quillmere
