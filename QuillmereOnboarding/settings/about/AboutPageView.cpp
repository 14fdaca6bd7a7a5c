#include "settings/about/AboutPageView.h"

#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSection.h"
#include "components/SettingsSwitch.h"
#include "components/StatusDot.h"
#include "components/SymbolLabel.h"
#include "components/TokenLabel.h"
#include "components/ViewAppearance.h"
#include "platform/SystemSymbols.h"
#include "platform/UrlOpener.h"
#include "runtime_files/ConfigManager.h"
#include "services/DesktopTelemetry.h"
#include "services/LaunchAtLoginManager.h"
#include "services/UpdaterManager.h"
#include "settings/about/AboutPageParts.h"
#include "settings/about/AboutPageTexts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {
namespace {

void openIfValid(const std::optional<QUrl> &url)
{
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

    addSettingsSection(page, QStringLiteral("Help & Support"), makeHelpCard());
    page->addSpacing(16);

    QWidget *automaticRow = switchRow(QStringLiteral("arrow.down.circle.fill"), QStringLiteral("Automatic updates"),
                                      QString(), &m_automaticUpdatesSwitch, &m_automaticUpdatesDetail);
    addSettingsSection(page, QStringLiteral("Updates"),
                       dividedCard({automaticRow, makeStatusRow(), makeReleaseNotes()}));
    page->addSpacing(11);

    page->addLayout(makeCommunityLinks());

    // Each switch shows its manager's value; a flip that did not take snaps back.
    connect(m_analyticsSwitch, &QAbstractButton::clicked, this, [this](bool on) { setAnalyticsSharing(on); });
    connect(m_loginSwitch, &QAbstractButton::clicked, this, [this](bool on) { setLaunchAtLogin(on); });
    connect(m_automaticUpdatesSwitch, &QAbstractButton::clicked, this, [this](bool on) { setAutomaticUpdates(on); });
    if (m_configManager)
        connect(m_configManager, &ConfigManager::configChanged, this, &AboutPageView::refreshAnalytics);
    if (m_launchAtLoginManager) {
        connect(m_launchAtLoginManager, &LaunchAtLoginManager::isEnabledChanged, this, &AboutPageView::refreshLogin);
        connect(m_launchAtLoginManager, &LaunchAtLoginManager::isAvailableChanged, this, &AboutPageView::refreshLogin);
    }
    if (m_updaterManager) {
        for (auto signal :
             {&UpdaterManager::statusChanged, &UpdaterManager::availableUpdateVersionChanged,
              &UpdaterManager::errorMessageChanged, &UpdaterManager::updateAvailableChanged,
              &UpdaterManager::canCheckForUpdatesChanged, &UpdaterManager::automaticUpdatesEnabledChanged,
              &UpdaterManager::automaticUpdatesAvailableChanged, &UpdaterManager::latestBridgeStateChanged})
            connect(m_updaterManager, signal, this, &AboutPageView::refreshUpdates);
    }
    refreshAnalytics();
    refreshLogin();
    refreshUpdates();
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this, [this] {
        if (m_updaterManager)
            m_updaterManager->reloadUpdateState();
    });
}

// The support links, then the analytics and login-item switches.
QWidget *AboutPageView::makeHelpCard()
{
    QLabel *unusedDetail = nullptr;
    QWidget *analyticsRow =
        switchRow(QStringLiteral("chart.bar"), QStringLiteral("Share analytics"),
                  QStringLiteral("Help us improve with anonymous diagnostics"), &m_analyticsSwitch, &unusedDetail);
    QWidget *loginRow =
        switchRow(QStringLiteral("power"), QStringLiteral("Open at login"), QString(), &m_loginSwitch, &m_loginDetail);
    PlainButton *feedbackRow = linkRow(QStringLiteral("envelope.fill"), QStringLiteral("Send feedback"),
                                       QStringLiteral("Tell us what we should improve"));
    connect(feedbackRow, &QAbstractButton::clicked, this, &AboutPageView::sendFeedbackMail);
    PlainButton *articlesRow = linkRow(QStringLiteral("book.closed.fill"), QStringLiteral("Help articles"),
                                       QStringLiteral("Guides for setup, calibration, and transcription"));
    connect(articlesRow, &QAbstractButton::clicked, this, &AboutPageView::openHelpArticles);
    PlainButton *supportRow = linkRow(QStringLiteral("lifepreserver.fill"), QStringLiteral("Get support"),
                                      QStringLiteral("Contact the team for help"));
    connect(supportRow, &QAbstractButton::clicked, this, &AboutPageView::contactSupport);
    return dividedCard({feedbackRow, articlesRow, supportRow, analyticsRow, loginRow});
}

// The update's state, with the button that acts on it.
QWidget *AboutPageView::makeStatusRow()
{
    auto *statusRow = new QWidget;
    QHBoxLayout *statusLine = fillRow(statusRow, QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), QString(),
                                      &m_statusDetail, QString());
    m_statusTitle = statusRow->findChildren<QLabel *>().first();
    auto *action = new UpdateActionButton(statusRow);
    m_actionButton = action;
    statusLine->addWidget(action, 0, Qt::AlignVCenter);
    connect(action, &QAbstractButton::clicked, this, [this] {
        if (m_updaterManager)
            m_updaterManager->performUpdateAction();
    });
    return statusRow;
}

// This build's release notes: the title and date, at most a few notes, then the link to
// the full changelog.
QWidget *AboutPageView::makeReleaseNotes()
{
    auto *notes = new QWidget;
    auto *notesLine = new QHBoxLayout(notes);
    notesLine->setContentsMargins(12, 8, 12, 8);
    notesLine->setSpacing(0);
    auto *notesIcon = new SettingsIconView(QStringLiteral("doc.text.fill"), tokens::textSecondary(), 15,
                                           SettingsIconStyle::glyph, notes);
    notesLine->addWidget(notesIcon, 0, Qt::AlignTop);
    notesLine->addSpacing(9);
    auto *notesColumn = new QVBoxLayout;
    notesColumn->setSpacing(8);
    notesColumn->setContentsMargins(0, 1, 0, 0);
    const std::optional<QString> version = about::bundleShortVersion();
    const ReleaseManifest manifest = loadReleaseManifest();
    auto *titleLine = new QHBoxLayout;
    m_notesTitle =
        makeTokenLabel(about::releaseNotesTitle(version), tokens::rowLabelFont(), tokens::textPrimary(), notes);
    titleLine->addWidget(m_notesTitle);
    titleLine->addStretch(1);
    if (const auto date = formattedReleaseDate(version, manifest)) {
        QFont mono = tokens::systemFont(10, QFont::Medium);
        mono.setStyleHint(QFont::Monospace);
        mono.setFamilies({QStringLiteral("monospace")});
        m_dateChip = new ChipLabel(*date, notes);
        m_dateChip->setFont(mono);
        QPalette palette = m_dateChip->palette();
        palette.setColor(QPalette::WindowText, tokens::textSecondary());
        m_dateChip->setPalette(palette);
        m_dateChip->setContentsMargins(7, 2, 7, 2);
        titleLine->addWidget(m_dateChip);
    }
    notesColumn->addLayout(titleLine);
    auto *noteList = new QVBoxLayout;
    noteList->setSpacing(5);
    for (const QString &note : about::currentReleaseNotes(version, manifest)) {
        auto *noteRow = new QHBoxLayout;
        noteRow->setSpacing(8);
        noteRow->addWidget(
            new StatusDot(tokens::withOpacity(tokens::textSecondary(), 0.85), QRectF(0, 5.5, 3.5, 3.5), notes), 0,
            Qt::AlignTop);
        // At most two lines, the second cut with an ellipsis.
        auto *label = new FittedLabel(note, notes);
        label->setTextFont(tokens::captionFont());
        label->setColor(tokens::textSecondary());
        label->setMaximumLines(2);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QSizePolicy notePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        notePolicy.setHeightForWidth(true);
        label->setSizePolicy(notePolicy);
        noteRow->addWidget(label, 1);
        noteList->addLayout(noteRow);
        m_noteLabels << label;
    }
    notesColumn->addLayout(noteList);
    auto *changelog = new PlainButton(notes);
    changelog->setAccessibleName(QStringLiteral("View full changelog"));
    auto *changelogLine = new QHBoxLayout(changelog);
    changelogLine->setContentsMargins(0, 1, 0, 0);
    changelogLine->setSpacing(5);
    QLabel *changelogText =
        makeTokenLabel(QStringLiteral("View full changelog"), captionSemibold(), tokens::textPrimary(), changelog);
    changelogText->setAttribute(Qt::WA_TransparentForMouseEvents);
    changelogLine->addWidget(changelogText);
    changelogLine->addWidget(
        new SymbolLabel(QStringLiteral("arrow.up.right"), 9, QFont::DemiBold, tokens::textSecondary(), changelog));
    connect(changelog, &QAbstractButton::clicked, this, &AboutPageView::openChangelog);
    notesColumn->addWidget(changelog, 0, Qt::AlignLeft);
    notesLine->addLayout(notesColumn, 1);
    return notes;
}

QHBoxLayout *AboutPageView::makeCommunityLinks()
{
    auto *links = new QHBoxLayout;
    links->setContentsMargins(12, 4, 12, 6);
    links->setSpacing(8);
    links->addStretch(1);
    const auto addLink = [this, links](const QString &title, CommunityIcon *icon, const QString &address) {
        PlainButton *button = communityLinkButton(title, icon);
        connect(button, &QAbstractButton::clicked, this, [this, address] { openCommunityLink(address); });
        links->addWidget(button);
    };
    addLink(QStringLiteral("Discord"),
            new CommunityIcon(
                QStringLiteral("discord"), 13,
                [](QPainter &p, const QRectF &r) {
                    platform::SystemSymbols::paint(p, r, QStringLiteral("bubble.left.and.bubble.right.fill"), 11,
                                                   QFont::DemiBold, Qt::white);
                },
                nullptr),
            about::communityChatAddress());
    addLink(QStringLiteral("X"),
            new CommunityIcon(
                QStringLiteral("x"), 12,
                [](QPainter &p, const QRectF &r) {
                    p.setFont(tokens::systemFont(11, QFont::Black));
                    p.setPen(Qt::white);
                    p.drawText(r, Qt::AlignCenter, QStringLiteral("X"));
                },
                nullptr),
            about::socialPageAddress());
    addLink(QStringLiteral("Website"),
            new CommunityIcon(
                QString(), 12,
                [](QPainter &p, const QRectF &r) {
                    platform::SystemSymbols::paint(p, r, QStringLiteral("globe"), 12, QFont::DemiBold, Qt::white);
                },
                nullptr),
            about::websiteAddress());
    links->addStretch(1);
    return links;
}

void AboutPageView::refreshAnalytics()
{
    m_analyticsSwitch->setOn(m_configManager && m_configManager->config().analytics_enabled);
}

void AboutPageView::refreshLogin()
{
    const bool enabled = m_launchAtLoginManager && m_launchAtLoginManager->isEnabled();
    const bool available = m_launchAtLoginManager && m_launchAtLoginManager->isAvailable();
    m_loginSwitch->setOn(enabled);
    m_loginSwitch->setEnabled(available || enabled);
    m_loginDetail->setText(about::loginItemDetailText(available, enabled));
}

void AboutPageView::refreshUpdates()
{
    if (!m_updaterManager)
        return;
    const bool automatic = m_updaterManager->automaticUpdatesEnabled();
    m_automaticUpdatesSwitch->setOn(automatic);
    m_automaticUpdatesSwitch->setEnabled(m_updaterManager->automaticUpdatesAvailable());
    m_automaticUpdatesDetail->setText(
        automatic ? QStringLiteral("Download in the background and install when Quillmere quits.")
                  : QStringLiteral("Notify you before downloading and installing an update."));
    m_statusTitle->setText(m_updaterManager->updateStatusTitle());
    m_statusDetail->setText(m_updaterManager->updateStatusDetail());
    auto *action = static_cast<UpdateActionButton *>(m_actionButton);
    action->setText(m_updaterManager->updateActionTitle());
    action->setEnabled(m_updaterManager->isUpdateActionEnabled());
    action->setActivity(m_updaterManager->showsUpdateActivity());
    action->updateGeometry();
}

void AboutPageView::sendFeedbackMail()
{
    openIfValid(about::composeMailURL(about::feedbackMailAddress(),
                                      about::feedbackSubject(about::bundleShortVersion(), about::bundleBuildNumber())));
}

void AboutPageView::openHelpArticles()
{
    openIfValid(about::linkURL(about::helpArticlesAddress()));
}

void AboutPageView::contactSupport()
{
    openIfValid(about::composeMailURL(about::supportMailAddress(), QStringLiteral("Quillmere Support")));
}

void AboutPageView::setAnalyticsSharing(bool enabled)
{
    // The user's explicit choice, as the onboarding prompt records it. Crash reporting
    // follows the configuration's edit below, which is published at once.
    if (m_telemetry) {
        m_telemetry->setConsentOverride(enabled);
        if (!enabled)
            m_telemetry->discardPendingEvents();
    }
    if (m_configManager) {
        m_configManager->editConfig([enabled](QuillmereAppConfig &config) { config.analytics_enabled = enabled; });
        m_configManager->updateConfig();
    }
    refreshAnalytics();
}

void AboutPageView::setLaunchAtLogin(bool enabled)
{
    if (m_launchAtLoginManager) {
        if (enabled)
            m_launchAtLoginManager->enableLaunchAtLogin();
        else
            m_launchAtLoginManager->disableLaunchAtLogin();
        m_launchAtLoginManager->refreshLaunchAtLogin();
    }
    refreshLogin();
}

void AboutPageView::setAutomaticUpdates(bool enabled)
{
    if (!m_updaterManager)
        return;
    m_updaterManager->setAutomaticUpdatesEnabled(enabled);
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
    openIfValid(about::linkURL(address));
}

} // namespace quillmere
