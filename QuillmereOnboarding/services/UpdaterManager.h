#pragma once

#include "runtime_files/FileChangeWatch.h"
#include "services/UpdateBridgeState.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace quillmere {

// The views' mirror of the runtime's update state, and the writer of update requests
// ("quillmere_update_request.json"). It rereads the state file at creation and then
// whenever it may have changed; each published property notifies only when its value changes.
class UpdaterManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(
        std::optional<QString> availableUpdateVersion READ availableUpdateVersion NOTIFY availableUpdateVersionChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool automaticUpdatesEnabled READ automaticUpdatesEnabled WRITE setAutomaticUpdatesEnabled NOTIFY
                   automaticUpdatesEnabledChanged)
    Q_PROPERTY(bool automaticUpdatesAvailable READ automaticUpdatesAvailable NOTIFY automaticUpdatesAvailableChanged)

public:
    // The state file is watched; the poll is only the fallback.
    static constexpr std::chrono::milliseconds kPollInterval = FileChangeWatch::kFallbackInterval;

    UpdaterManager(const QString &updateStateURL, const QString &updateRequestURL, QObject *parent = nullptr);
    // Tests set the fallback poll here.
    UpdaterManager(const QString &updateStateURL, const QString &updateRequestURL,
                   std::chrono::milliseconds pollInterval, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool updateAvailable() const { return m_updateAvailable; }
    std::optional<QString> availableUpdateVersion() const { return m_availableUpdateVersion; }
    QString status() const { return m_status; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool automaticUpdatesEnabled() const { return m_automaticUpdatesEnabled; }
    // The about page's switch shows its choice at once; the next reload puts back what
    // the state file says.
    void setAutomaticUpdatesEnabled(bool enabled);
    bool automaticUpdatesAvailable() const { return m_automaticUpdatesAvailable; }

    const UpdateBridgeState &latestBridgeState() const { return m_latestBridgeState; }
    QUrl changelogURL() const { return m_changelogURL; }
    QUrl downloadPageURL() const { return m_downloadPageURL; }

    void reloadUpdateState();
    void startUpdatePolling();
    // Writes one request, replacing the previous file whole; a failure writes nothing.
    void writeUpdateRequest(const QString &action, const QJsonObject &extra = {});
    // What the update button does: opens the download page for a manual download,
    // otherwise asks the runtime to check or to install, then rereads the state.
    void performUpdateAction();

    QString updateStatusTitle() const;
    QString updateStatusDetail() const;
    QString updateActionTitle() const;
    bool isUpdateActionEnabled() const;
    bool showsUpdateActivity() const;

signals:
    void canCheckForUpdatesChanged();
    void updateAvailableChanged();
    void availableUpdateVersionChanged();
    void statusChanged();
    void errorMessageChanged();
    void automaticUpdatesEnabledChanged();
    void automaticUpdatesAvailableChanged();
    // Any field of the decoded state changed, shown or not (the button's kind, say).
    void latestBridgeStateChanged();

private:
    UpdateBridgeStatus parsedStatus() const;
    QString trimmedActionKind() const;

    bool m_canCheckForUpdates = true;
    bool m_updateAvailable = false;
    std::optional<QString> m_availableUpdateVersion;
    QString m_status = QStringLiteral("idle");
    std::optional<QString> m_errorMessage;
    bool m_automaticUpdatesEnabled = true;
    bool m_automaticUpdatesAvailable = false;
    QString m_updateStateURL;
    QString m_updateRequestURL;
    UpdateBridgeState m_latestBridgeState;
    QUrl m_changelogURL;
    QUrl m_downloadPageURL;
    FileChangeWatch m_stateWatch;
};

} // namespace quillmere
