#include "settings/about/AboutPageView.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/SectionHeaderView.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSwitch.h"
#include "components/TokenLabel.h"
#include "components/ViewAppearance.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/SharedInstance.h"
#include "runtime_files/SharedPaths.h"
#include "services/CrashReporter.h"
#include "services/DesktopTelemetry.h"
#include "services/LaunchAtLoginManager.h"
#include "settings/about/AboutPageTexts.h"
#include "services/UpdaterManager.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {
namespace {

QFont captionSemibold()
{
    QFont font = tokens::captionFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

// A plain button whose label is whatever widgets it holds; it draws no chrome and dims
// while pressed.
class PlainButton : public QAbstractButton
{
public:
    explicit PlainButton(QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // A button's background role would make the labels inside draw in ButtonText.
        setBackgroundRole(QPalette::Window);
        setForegroundRole(QPalette::WindowText);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!focusring::isVisible(this))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens::withOpacity(tokens::accentBlue(), 0.9), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

// A symbol drawn in the system font at a size and weight.
class SymbolView : public QWidget
{
public:
    SymbolView(const QString &symbol, qreal points, QFont::Weight weight, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_points(points)
        , m_weight(weight)
        , m_color(color)
    {
        const int side = int(std::ceil(platform::SystemSymbols::glyphSide(points)));
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        platform::SystemSymbols::paint(painter, QRectF(rect()), m_symbol, m_points, m_weight, m_color);
    }

private:
    QString m_symbol;
    qreal m_points;
    QFont::Weight m_weight;
    QColor m_color;
};

QLabel *detailLabel(const QString &text, QWidget *parent)
{
    QLabel *label = makeTokenLabel(text, tokens::rowDetailFont(), tokens::textTertiary(), parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The common row form: icon, title over detail, a flexible space, the trailing control.
QHBoxLayout *fillRow(QWidget *row, const QString &symbol, const QString &title, QLabel **detailOut,
                     const QString &detail)
{
    row->setMinimumHeight(42);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 2, 12, 2);
    line->setSpacing(0);
    auto *icon = new SettingsIconView(symbol, tokens::textSecondary(), 15, SettingsIconStyle::glyph, row);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon, 0, Qt::AlignVCenter);
    line->addSpacing(9);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    QLabel *titleLabel = makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary(), row);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->addWidget(titleLabel);
    QLabel *detailText = detailLabel(detail, row);
    text->addWidget(detailText);
    if (detailOut)
        *detailOut = detailText;
    line->addLayout(text, 1);
    line->addSpacing(8);
    return line;
}

QWidget *linkRow(const QString &symbol, const QString &title, const QString &detail, std::function<void()> action)
{
    auto *row = new PlainButton;
    QHBoxLayout *line = fillRow(row, symbol, title, nullptr, detail);
    line->addWidget(new SymbolView(QStringLiteral("arrow.up.right"), 10, QFont::Medium, tokens::textTertiary(), row), 0,
                    Qt::AlignVCenter);
    QObject::connect(row, &QAbstractButton::clicked, row, [action = std::move(action)] { action(); });
    return row;
}

QWidget *switchRow(const QString &symbol, const QString &title, const QString &detail, SettingsSwitch **switchOut,
                   QLabel **detailOut)
{
    auto *row = new QWidget;
    QHBoxLayout *line = fillRow(row, symbol, title, detailOut, detail);
    auto *frame = new QWidget(row);
    frame->setFixedWidth(42);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto *toggle = new SettingsSwitch(title, false, frame);
    frameLayout->addWidget(toggle, 0, Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(frame, 0, Qt::AlignVCenter);
    *switchOut = toggle;
    return row;
}

QWidget *dividerLine()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, tokens::hairlineFaint());
    line->setPalette(palette);
    return line;
}

QWidget *card(const QList<QWidget *> &rows)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            stack->addWidget(dividerLine());
        stack->addWidget(rows[i]);
    }
    return settingsCardSurface(content);
}

// The update button's label: text on a small rounded rectangle, highlighted while an
// update is in hand or under way.
class UpdateActionButton : public QAbstractButton
{
public:
    explicit UpdateActionButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }
    void setActivity(bool activity)
    {
        m_activity = activity;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(captionSemibold());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 16, int(std::ceil(metrics.height())) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.5);
        else if (isDown())
            painter.setOpacity(0.7);
        const QRectF frame = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
        const QPainterPath shape = continuousRoundedRect(frame, 5);
        painter.fillPath(shape, m_activity ? tokens::withOpacity(SettingsSwitch::tintColor(), 0.8)
                                           : tokens::whiteWithOpacity(0.06));
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(m_activity ? 0.22 : 0.14), 0.75));
        painter.setFont(captionSemibold());
        painter.setPen(m_activity ? QColor(Qt::white) : tokens::textPrimary());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }

private:
    bool m_activity = false;
};

// A small rounded chip behind a text label.
class ChipLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 5);
        painter.fillPath(shape, tokens::whiteWithOpacity(0.06));
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.14), 0.75));
        painter.end();
        QLabel::paintEvent(event);
    }
};

class NoteDot : public QWidget
{
public:
    explicit NoteDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(4, 9);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens::withOpacity(tokens::textSecondary(), 0.85));
        painter.drawEllipse(QRectF(0, 5.5, 3.5, 3.5));
    }
};

// The community link's icon: the bundled image when it loads, else its drawn fallback.
class CommunityIcon : public QWidget
{
public:
    CommunityIcon(const QString &imageName, qreal imageSide, std::function<void(QPainter &, const QRectF &)> fallback,
                  QWidget *parent)
        : QWidget(parent)
        , m_imageSide(imageSide)
        , m_fallback(std::move(fallback))
    {
        setFixedSize(13, 13);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (!imageName.isEmpty()) {
            if (const auto path = paths::resourceURL(imageName, QStringLiteral("png"))) {
                QImageReader reader(*path);
                m_image = reader.read();
            }
        }
        setObjectName((imageName.isEmpty() ? QStringLiteral("symbol") : imageName) +
                      (m_image.isNull() ? QStringLiteral("-fallback") : QStringLiteral("-image")));
    }
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_image.isNull()) {
            const QRectF target((13 - m_imageSide) / 2, (13 - m_imageSide) / 2, m_imageSide, m_imageSide);
            painter.drawImage(target, m_image);
        } else {
            m_fallback(painter, QRectF(rect()));
        }
    }

private:
    qreal m_imageSide;
    std::function<void(QPainter &, const QRectF &)> m_fallback;
    QImage m_image;
};

class CommunityTile : public QWidget
{
public:
    explicit CommunityTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 7);
        painter.fillPath(shape, tokens::whiteWithOpacity(0.05));
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.14), 0.75));
    }
};

QWidget *communityLinkButton(const QString &title, CommunityIcon *icon, std::function<void()> action)
{
    auto *button = new PlainButton;
    button->setObjectName(title);
    button->setAccessibleName(title);
    button->setFixedWidth(62);
    auto *stack = new QVBoxLayout(button);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(4);
    auto *tile = new CommunityTile(button);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    icon->setParent(tile);
    tileLayout->addWidget(icon, 0, Qt::AlignCenter);
    stack->addWidget(tile, 0, Qt::AlignHCenter);
    QLabel *label = makeTokenLabel(title, captionSemibold(), tokens::textSecondary(), button);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(label);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

void openIfValid(const std::optional<QUrl> &url)
{
    if (url)
        QDesktopServices::openUrl(*url);
}

} // namespace

AboutPageView::AboutPageView(ConfigManager *configManager, UpdaterManager *updaterManager,
                             LaunchAtLoginManager *launchAtLoginManager, QWidget *parent)
    : QWidget(parent)
    , m_configManager(configManager)
    , m_updaterManager(updaterManager)
    , m_launchAtLoginManager(launchAtLoginManager)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Help & Support.
    page->addWidget(new SectionHeaderView(QStringLiteral("Help & Support")));
    page->addSpacing(4);
    QLabel *unusedDetail = nullptr;
    QWidget *analyticsRow =
        switchRow(QStringLiteral("chart.bar"), QStringLiteral("Share analytics"),
                  QStringLiteral("Help us improve with anonymous diagnostics"), &m_analyticsSwitch, &unusedDetail);
    QWidget *loginRow =
        switchRow(QStringLiteral("power"), QStringLiteral("Open at login"), QString(), &m_loginSwitch, &m_loginDetail);
    page->addWidget(card({
        linkRow(QStringLiteral("envelope.fill"), QStringLiteral("Send feedback"),
                QStringLiteral("Tell us what we should improve"), [this] { sendFeedbackMail(); }),
        linkRow(QStringLiteral("book.closed.fill"), QStringLiteral("Help articles"),
                QStringLiteral("Guides for setup, calibration, and transcription"), [this] { openHelpArticles(); }),
        linkRow(QStringLiteral("lifepreserver.fill"), QStringLiteral("Get support"),
                QStringLiteral("Contact the team for help"), [this] { contactSupport(); }),
        analyticsRow,
        loginRow,
    }));
    page->addSpacing(16);

    // Updates.
    page->addWidget(new SectionHeaderView(QStringLiteral("Updates")));
    page->addSpacing(4);
    QWidget *automaticRow = switchRow(QStringLiteral("arrow.down.circle.fill"), QStringLiteral("Automatic updates"),
                                      QString(), &m_automaticUpdatesSwitch, &m_automaticUpdatesDetail);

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

    // Release notes.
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
        noteRow->addWidget(new NoteDot(notes), 0, Qt::AlignTop);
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
        new SymbolView(QStringLiteral("arrow.up.right"), 9, QFont::DemiBold, tokens::textSecondary(), changelog));
    connect(changelog, &QAbstractButton::clicked, this, &AboutPageView::openChangelog);
    notesColumn->addWidget(changelog, 0, Qt::AlignLeft);
    notesLine->addLayout(notesColumn, 1);

    page->addWidget(card({automaticRow, statusRow, notes}));
    page->addSpacing(11);

    // Community links.
    auto *links = new QHBoxLayout;
    links->setContentsMargins(12, 4, 12, 6);
    links->setSpacing(8);
    links->addStretch(1);
    links->addWidget(communityLinkButton(QStringLiteral("Discord"),
                                         new CommunityIcon(
                                             QStringLiteral("discord"), 13,
                                             [](QPainter &p, const QRectF &r) {
                                                 platform::SystemSymbols::paint(
                                                     p, r, QStringLiteral("bubble.left.and.bubble.right.fill"), 11,
                                                     QFont::DemiBold, Qt::white);
                                             },
                                             nullptr),
                                         [this] { openCommunityLink(about::communityChatAddress()); }));
    links->addWidget(communityLinkButton(QStringLiteral("X"),
                                         new CommunityIcon(
                                             QStringLiteral("x"), 12,
                                             [](QPainter &p, const QRectF &r) {
                                                 p.setFont(tokens::systemFont(11, QFont::Black));
                                                 p.setPen(Qt::white);
                                                 p.drawText(r, Qt::AlignCenter, QStringLiteral("X"));
                                             },
                                             nullptr),
                                         [this] { openCommunityLink(about::socialPageAddress()); }));
    links->addWidget(communityLinkButton(QStringLiteral("Website"),
                                         new CommunityIcon(
                                             QString(), 12,
                                             [](QPainter &p, const QRectF &r) {
                                                 platform::SystemSymbols::paint(p, r, QStringLiteral("globe"), 12,
                                                                                QFont::DemiBold, Qt::white);
                                             },
                                             nullptr),
                                         [this] { openCommunityLink(about::websiteAddress()); }));
    links->addStretch(1);
    page->addLayout(links);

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
    new ViewAppearance(this, [this] {
        if (m_updaterManager)
            m_updaterManager->reloadUpdateState();
    });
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
    if (m_configManager) {
        m_configManager->editConfig([enabled](QuillmereAppConfig &config) { config.analytics_enabled = enabled; });
        m_configManager->updateConfig();
    }
    if (DesktopTelemetry *telemetry = SharedInstance<DesktopTelemetry>::current()) {
        telemetry->setConsentOverride(enabled);
        if (!enabled)
            telemetry->discardPendingEvents();
    }
    // At once, whatever the save does: crash reporting follows the override just set.
    if (CrashReporter *reporter = SharedInstance<CrashReporter>::current())
        reporter->refreshCrashReporting();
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
