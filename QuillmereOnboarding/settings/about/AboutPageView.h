#pragma once

#include "services/AppContext.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace quillmere {

class FittedLabel;

class ConfigManager;
class DesktopTelemetry;
class LaunchAtLoginManager;
class SettingsSwitch;
class UpdaterManager;

// The "Help & Updates" page: help and support links, the analytics and login-item
// switches, the automatic-updates switch, the update state with its button, the release
// notes of this build and the community links. It owns no model: every change goes
// through the three managers of the context the settings window hands it.
class AboutPageView : public QWidget
{
    Q_OBJECT

public:
    // Uses the context's configuration, update and login-item managers and its telemetry.
    explicit AboutPageView(const AppContext &context, QWidget *parent = nullptr);

    void sendFeedbackMail();
    void openHelpArticles();
    void contactSupport();
    void setAnalyticsSharing(bool enabled);
    void setLaunchAtLogin(bool enabled);
    void setAutomaticUpdates(bool enabled);
    void openChangelog();
    void openCommunityLink(const QString &address);

    SettingsSwitch *analyticsSwitch() const { return m_analyticsSwitch; }
    SettingsSwitch *loginSwitch() const { return m_loginSwitch; }
    SettingsSwitch *automaticUpdatesSwitch() const { return m_automaticUpdatesSwitch; }
    QLabel *loginDetailLabel() const { return m_loginDetail; }
    QLabel *automaticUpdatesDetailLabel() const { return m_automaticUpdatesDetail; }
    QLabel *updateStatusTitleLabel() const { return m_statusTitle; }
    QLabel *updateStatusDetailLabel() const { return m_statusDetail; }
    QWidget *updateActionButton() const { return m_actionButton; }
    // The date chip beside the notes' title; none when the manifest gives no date.
    QLabel *releaseDateChip() const { return m_dateChip; }
    QList<FittedLabel *> releaseNoteLabels() const { return m_noteLabels; }
    QLabel *releaseNotesTitleLabel() const { return m_notesTitle; }

private:
    void refreshAnalytics();
    void refreshLogin();
    void refreshUpdates();

    QPointer<ConfigManager> m_configManager;
    QPointer<UpdaterManager> m_updaterManager;
    QPointer<LaunchAtLoginManager> m_launchAtLoginManager;
    DesktopTelemetry *m_telemetry = nullptr;
    SettingsSwitch *m_analyticsSwitch = nullptr;
    SettingsSwitch *m_loginSwitch = nullptr;
    SettingsSwitch *m_automaticUpdatesSwitch = nullptr;
    QLabel *m_loginDetail = nullptr;
    QLabel *m_automaticUpdatesDetail = nullptr;
    QLabel *m_statusTitle = nullptr;
    QLabel *m_statusDetail = nullptr;
    QWidget *m_actionButton = nullptr;
    QLabel *m_dateChip = nullptr;
    QLabel *m_notesTitle = nullptr;
    QList<FittedLabel *> m_noteLabels;
};

} // namespace quillmere
