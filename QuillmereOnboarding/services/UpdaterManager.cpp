/*
 * Mirrors the runtime's update-state file into notifying properties and writes the request files
 * the runtime acts on. The constructor connects the file watch to reloadUpdateState, reads the
 * file once, then starts the watch. Each reload decodes the file, passes every derived value
 * through assign so a signal fires only on a real change, and emits latestBridgeStateChanged when
 * any decoded field differs. The text and enablement queries build their answers from m_status,
 * m_updateAvailable and the stored action kind. performUpdateAction either opens the download page
 * or writes a request and rereads at once.
 */
#include "services/UpdaterManager.h"

#include "platform/UrlOpener.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/ServiceOrigins.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

namespace quillmere {
namespace {

// Puts exactly one slash between the existing path and the component: an origin path of "" or "/"
// both give "/changelog", and "/base" gives "/base/changelog".
QUrl appendingPathComponent(QUrl url, const QString &component)
{
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + component);
    return url;
}

// Writing only on a difference keeps repeated reloads of an unchanged file silent; the signal is a
// member-function pointer called on the manager.
template<typename T, typename Signal>
void assign(UpdaterManager *manager, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(manager->*signal)();
}

// Turns an empty string into nullopt, so the optional properties expose no value rather than an
// empty one.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

UpdaterManager::UpdaterManager(const QString &updateStateURL, const QString &updateRequestURL, QObject *parent)
    : UpdaterManager(updateStateURL, updateRequestURL, kPollInterval, parent)
{
}

UpdaterManager::UpdaterManager(const QString &updateStateURL, const QString &updateRequestURL,
                               std::chrono::milliseconds pollInterval, QObject *parent)
    : QObject(parent)
    , m_updateStateURL(updateStateURL)
    , m_updateRequestURL(updateRequestURL)
    , m_changelogURL(appendingPathComponent(origins::siteOrigin(), QStringLiteral("changelog")))
    , m_downloadPageURL(appendingPathComponent(origins::siteOrigin(), QStringLiteral("download")))
    , m_stateWatch({updateStateURL}, pollInterval)
{
    // The watch is a member: it stops when the manager goes, so no signal outlives it.
    connect(&m_stateWatch, &FileChangeWatch::changed, this, &UpdaterManager::reloadUpdateState);
    // Reading before the watch starts gives the properties the file's state right after
    // construction, without waiting for a change or a poll.
    reloadUpdateState();
    startUpdatePolling();
}

void UpdaterManager::setAutomaticUpdatesEnabled(bool enabled)
{
    assign(this, m_automaticUpdatesEnabled, enabled, &UpdaterManager::automaticUpdatesEnabledChanged);
}

void UpdaterManager::reloadUpdateState()
{
    const UpdateBridgeState state =
        UpdateBridgeState::fromFileBytes(fileio::readFile(m_updateStateURL, fileio::kRuntimeStateFile));
    // Compares the whole decoded struct, so a change only in a field no property shows, such as
    // cta_kind or notes, still leads to latestBridgeStateChanged.
    const bool stateChanged = !(state == m_latestBridgeState);
    m_latestBridgeState = state;

    // Published from the decoded enum rather than the file text, so an unknown status string shows
    // as "idle".
    assign(this, m_status, updateBridgeStatusRawValue(state.status), &UpdaterManager::statusChanged);
    assign(this, m_availableUpdateVersion, nonEmpty(state.available_version),
           &UpdaterManager::availableUpdateVersionChanged);
    assign(this, m_errorMessage, nonEmpty(state.error_message), &UpdaterManager::errorMessageChanged);
    assign(this, m_updateAvailable, isUpdateInHandStatus(state.status), &UpdaterManager::updateAvailableChanged);
    // Checking is refused while installing, even when the file allows checks.
    assign(this, m_canCheckForUpdates, state.can_check_for_updates && state.status != UpdateBridgeStatus::installing,
           &UpdaterManager::canCheckForUpdatesChanged);
    assign(this, m_automaticUpdatesEnabled, state.automatic_updates_enabled,
           &UpdaterManager::automaticUpdatesEnabledChanged);
    assign(this, m_automaticUpdatesAvailable, state.automatic_updates_available,
           &UpdaterManager::automaticUpdatesAvailableChanged);
    // Emitted after every property signal, so its listeners find the properties already updated.
    if (stateChanged)
        emit latestBridgeStateChanged();
}

void UpdaterManager::startUpdatePolling()
{
    m_stateWatch.start();
}

void UpdaterManager::writeUpdateRequest(const QString &action, const QJsonObject &extra)
{
    // Each request gets a fresh upper-case UUID and a UTC ISO timestamp, so two requests with the
    // same action still differ.
    QJsonObject request{
        {QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("action"), action},
        {QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
    // Keys from extra replace the base fields on a clash, because insert overwrites; an extra
    // "action" would replace the given one.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        request.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
    fileio::ensureDirectory(QFileInfo(m_updateRequestURL).absolutePath());
    // The parent folder is ensured first so the write has somewhere to go; mode 0600 leaves the
    // file readable and writable by its owner only.
    fileio::writeFileAtomically(m_updateRequestURL, bytes, mode_t(0600));
}

void UpdaterManager::performUpdateAction()
{
    const QString kind = trimmedActionKind();
    if (kind == QLatin1String("manual_download")) {
        platform::UrlOpener::system().openUrl(m_downloadPageURL);
        return;
    }
    // Only "install_or_focus" passes through as the action; every other kind, known or not, is
    // sent as "check". A cta_kind of " install_or_focus " is trimmed first and so passes.
    writeUpdateRequest(kind == QLatin1String("install_or_focus") ? kind : QStringLiteral("check"));
    // Rereading at once picks up anything the runtime has already written, without waiting for the
    // watch.
    reloadUpdateState();
}

UpdateBridgeStatus UpdaterManager::parsedStatus() const
{
    return updateBridgeStatusFromRawValue(m_status).value_or(UpdateBridgeStatus::idle);
}

QString UpdaterManager::trimmedActionKind() const
{
    const QString kind = m_latestBridgeState.cta_kind.trimmed();
    // An empty or whitespace-only kind counts as "check".
    return kind.isEmpty() ? QStringLiteral("check") : kind;
}

QString UpdaterManager::updateStatusTitle() const
{
    return updateBridgeStatusTitle(parsedStatus());
}

QString UpdaterManager::updateStatusDetail() const
{
    // An empty version string counts as none, so the details below fall back to their generic
    // wording.
    const std::optional<QString> version = nonEmpty(m_availableUpdateVersion.value_or(QString()));
    switch (parsedStatus()) {
    case UpdateBridgeStatus::idle:
        return QStringLiteral("Check now for the latest Quillmere release.");
    case UpdateBridgeStatus::checking:
        return QStringLiteral("Looking for the latest Quillmere release.");
    case UpdateBridgeStatus::available:
        return version ? QStringLiteral("Version ") + *version + QStringLiteral(" is ready to install.")
                       : QStringLiteral("A new Quillmere release is ready.");
    case UpdateBridgeStatus::downloading:
        return version ? QStringLiteral("Downloading version ") + *version + QStringLiteral(" in the background.")
                       : QStringLiteral("Downloading the latest Quillmere release in the background.");
    case UpdateBridgeStatus::readyToInstall:
        return version ? QStringLiteral("Version ") + *version + QStringLiteral(" will install when Quillmere quits.")
                       : QStringLiteral("The update will install when Quillmere quits.");
    case UpdateBridgeStatus::installing:
        return version ? QStringLiteral("Installing version ") + *version + QLatin1Char('.')
                       : QStringLiteral("Installing the latest Quillmere release.");
    case UpdateBridgeStatus::upToDate:
        return QStringLiteral("You're on the latest Quillmere release.");
    case UpdateBridgeStatus::error:
        // An error without a message shows the sentence about this build.
        return m_errorMessage.value_or(QStringLiteral("Updates aren't available in this build."));
    }
    // Reached only for a status value outside the enumerators.
    return {};
}

QString UpdaterManager::updateActionTitle() const
{
    // A manual download outranks every status: its title stays "Download manually", and the button
    // stays enabled even while checking or installing.
    if (trimmedActionKind() == QLatin1String("manual_download"))
        return QStringLiteral("Download manually");
    if (isBusyUpdateStatus(parsedStatus()))
        return QStringLiteral("Updating\u2026");
    // For example, available with cta_kind "check" is not busy and has an update in hand, so the
    // title is "Update".
    return m_updateAvailable ? QStringLiteral("Update") : QStringLiteral("Check for updates");
}

bool UpdaterManager::isUpdateActionEnabled() const
{
    if (trimmedActionKind() == QLatin1String("manual_download"))
        return true;
    if (!m_canCheckForUpdates)
        return false;
    return !isBusyUpdateStatus(parsedStatus());
}

bool UpdaterManager::showsUpdateActivity() const
{
    // The two sets together cover available, checking, downloading, readyToInstall and installing;
    // idle, upToDate and error show no activity.
    return m_updateAvailable || isBusyUpdateStatus(parsedStatus());
}

} // namespace quillmere
