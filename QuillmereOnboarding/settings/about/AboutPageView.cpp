/*
 * Builds the "Help & Updates" page from the help card, an updates card of three rows and the
 * community links, and wires each control to managers held through QPointer, so a manager that is
 * gone reads as absent. Clicks go out through the handler methods; what the page shows comes back
 * only through three refresh methods, which the managers' change signals call and the constructor
 * runs once at its end. Each time the view appears it asks the updater to reload its update state.
 */
#include "settings/about/AboutPageView.h"

#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/SettingsSection.h"
#include "components/SettingsSwitch.h"
#include "components/ViewAppearance.h"
#include "platform/UrlOpener.h"
#include "runtime_files/ConfigManager.h"
#include "services/AnalyticsChoice.h"
#include "services/LaunchAtLoginManager.h"
#include "services/UpdaterManager.h"
#include "settings/about/AboutPageRow.h"
#include "settings/about/AboutPageTexts.h"
#include "settings/about/CommunityLinksRow.h"
#include "settings/about/HelpSupportCard.h"
#include "settings/about/ReleaseNotesRow.h"
#include "settings/about/UpdateStatusRow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {
namespace {

void openIfValid(const std::optional<QUrl> &url)
{
    // An empty optional, from a blank or invalid address, opens nothing and gives no sign to the
    // user.
    if (url)
        platform::UrlOpener::system().openUrl(*url);
}

} // namespace

using namespace aboutpage;

AboutPageView::AboutPageView(const AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_configManager(context.configManager)
    , m_updaterManager(context.updaterManager)
    , m_launchAtLoginManager(context.launchAtLoginManager)
    , m_telemetry(context.telemetry)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *help = new HelpSupportCard;
    // The page keeps pointers to the help card's controls so the refresh methods can set them
    // directly.
    m_analyticsSwitch = help->analyticsSwitch();
    m_loginSwitch = help->loginSwitch();
    m_loginDetail = help->loginDetailLabel();
    connect(help, &HelpSupportCard::feedbackMailRequested, this, &AboutPageView::sendFeedbackMail);
    connect(help, &HelpSupportCard::helpArticlesRequested, this, &AboutPageView::openHelpArticles);
    connect(help, &HelpSupportCard::supportRequested, this, &AboutPageView::contactSupport);
    addSettingsSection(page, QStringLiteral("Help & Support"), help);
    page->addSpacing(16);

    QWidget *automaticRow = switchRow(QStringLiteral("arrow.down.circle.fill"), QStringLiteral("Automatic updates"),
                                      QString(), &m_automaticUpdatesSwitch, &m_automaticUpdatesDetail);
    auto *status = new UpdateStatusRow;
    m_statusTitle = status->titleLabel();
    m_statusDetail = status->detailLabel();
    m_actionButton = status->actionButton();
    connect(status->actionButton(), &QAbstractButton::clicked, this, [this] {
        // The QPointer check makes a click do nothing once the updater is gone.
        if (m_updaterManager)
            m_updaterManager->performUpdateAction();
    });
    auto *notes = new ReleaseNotesRow;
    m_notesTitle = notes->titleLabel();
    m_dateChip = notes->dateChip();
    m_noteLabels = notes->noteLabels();
    connect(notes, &ReleaseNotesRow::changelogRequested, this, &AboutPageView::openChangelog);
    addSettingsSection(page, QStringLiteral("Updates"), dividedCard({automaticRow, status, notes}));
    page->addSpacing(11);

    auto *community = new CommunityLinksRow;
    connect(community, &CommunityLinksRow::linkRequested, this, &AboutPageView::openCommunityLink);
    page->addWidget(community);

    // Each switch shows its manager's value; a flip that did not take snaps back.
    connect(m_analyticsSwitch, &QAbstractButton::clicked, this, [this](bool on) { setAnalyticsSharing(on); });
    connect(m_loginSwitch, &QAbstractButton::clicked, this, [this](bool on) { setLaunchAtLogin(on); });
    connect(m_automaticUpdatesSwitch, &QAbstractButton::clicked, this, [this](bool on) { setAutomaticUpdates(on); });
    // Without a config manager nothing refreshes the analytics switch later, so it stays off.
    if (m_configManager)
        connect(m_configManager, &ConfigManager::configChanged, this, &AboutPageView::refreshAnalytics);
    if (m_launchAtLoginManager) {
        connect(m_launchAtLoginManager, &LaunchAtLoginManager::isEnabledChanged, this, &AboutPageView::refreshLogin);
        connect(m_launchAtLoginManager, &LaunchAtLoginManager::isAvailableChanged, this, &AboutPageView::refreshLogin);
    }
    if (m_updaterManager) {
        // Each of these eight updater signals runs the whole of refreshUpdates, which rereads
        // every value rather than only the one that changed.
        for (auto signal :
             {&UpdaterManager::statusChanged, &UpdaterManager::availableUpdateVersionChanged,
              &UpdaterManager::errorMessageChanged, &UpdaterManager::updateAvailableChanged,
              &UpdaterManager::canCheckForUpdatesChanged, &UpdaterManager::automaticUpdatesEnabledChanged,
              &UpdaterManager::automaticUpdatesAvailableChanged, &UpdaterManager::latestBridgeStateChanged})
            connect(m_updaterManager, signal, this, &AboutPageView::refreshUpdates);
    }
    // The first sync comes after every member pointer is set, because each refresh method
    // dereferences them.
    refreshAnalytics();
    refreshLogin();
    refreshUpdates();
    // The ViewAppearance is parented to the page, so it lives as long as the page does.
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this, [this] {
        if (m_updaterManager)
            m_updaterManager->reloadUpdateState();
    });
}

void AboutPageView::refreshAnalytics()
{
    // A missing config manager reads as sharing off.
    m_analyticsSwitch->setOn(m_configManager && m_configManager->config().analytics_enabled);
}

void AboutPageView::refreshLogin()
{
    const bool enabled = m_launchAtLoginManager && m_launchAtLoginManager->isEnabled();
    const bool available = m_launchAtLoginManager && m_launchAtLoginManager->isAvailable();
    m_loginSwitch->setOn(enabled);
    // The switch stays usable while the login item is enabled even if it is unavailable, so it can
    // still be turned off.
    m_loginSwitch->setEnabled(available || enabled);
    m_loginDetail->setText(about::loginItemDetailText(available, enabled));
}

void AboutPageView::refreshUpdates()
{
    if (!m_updaterManager)
        return;
    const bool automatic = m_updaterManager->automaticUpdatesEnabled();
    m_automaticUpdatesSwitch->setOn(automatic);
    // Whether the switch can be used is read separately from its value, so it may show on while
    // disabled.
    m_automaticUpdatesSwitch->setEnabled(m_updaterManager->automaticUpdatesAvailable());
    m_automaticUpdatesDetail->setText(
        automatic ? QStringLiteral("Download in the background and install when Quillmere quits.")
                  : QStringLiteral("Notify you before downloading and installing an update."));
    m_statusTitle->setText(m_updaterManager->updateStatusTitle());
    m_statusDetail->setText(m_updaterManager->updateStatusDetail());
    // The static cast relies on the status row's action button being an UpdateActionButton.
    auto *action = static_cast<UpdateActionButton *>(m_actionButton);
    action->setText(m_updaterManager->updateActionTitle());
    action->setEnabled(m_updaterManager->isUpdateActionEnabled());
    action->setActivity(m_updaterManager->showsUpdateActivity());
    // The button's text may have changed its size hint, so the layout is told to measure it again.
    action->updateGeometry();
}

void AboutPageView::sendFeedbackMail()
{
    // The subject carries the short version, else the build number, else "dev".
    openIfValid(about::composeMailURL(about::feedbackMailAddress(),
                                      about::feedbackSubject(about::bundleShortVersion(), about::bundleBuildNumber())));
}

void AboutPageView::openHelpArticles()
{
    openIfValid(about::linkURL(about::helpArticlesAddress()));
}

void AboutPageView::contactSupport()
{
    // Support mail always gets a fixed subject with no version.
    openIfValid(about::composeMailURL(about::supportMailAddress(), QStringLiteral("Quillmere Support")));
}

void AboutPageView::setAnalyticsSharing(bool enabled)
{
    // Switching on leaves what was queued before an answer untouched.
    recordAnalyticsChoice(m_configManager, m_telemetry, enabled, QueuedEventsOnYes::keep);
    // Rereading the config afterwards makes the switch show what was stored, not what was clicked.
    refreshAnalytics();
}

void AboutPageView::setLaunchAtLogin(bool enabled)
{
    if (m_launchAtLoginManager) {
        if (enabled)
            m_launchAtLoginManager->enableLaunchAtLogin();
        else
            m_launchAtLoginManager->disableLaunchAtLogin();
        // The manager rereads the real login-item state after the request, and refreshLogin then
        // shows that result.
        m_launchAtLoginManager->refreshLaunchAtLogin();
    }
    refreshLogin();
}

void AboutPageView::setAutomaticUpdates(bool enabled)
{
    if (!m_updaterManager)
        return;
    m_updaterManager->setAutomaticUpdatesEnabled(enabled);
    // The choice is both set on the manager and written out as a "set_automatic_updates" request
    // with an "enabled" flag.
    m_updaterManager->writeUpdateRequest(QStringLiteral("set_automatic_updates"),
                                         {{QStringLiteral("enabled"), enabled}});
    refreshUpdates();
}

void AboutPageView::openChangelog()
{
    if (m_updaterManager)
        openIfValid(about::linkURL(m_updaterManager->changelogURL().toString()));
}

void AboutPageView::openCommunityLink(const QString &address)
{
    // The address comes from the community row's linkRequested signal.
    openIfValid(about::linkURL(address));
}

} // namespace quillmere
