#include "app/RootView.h"

#include "app/OnboardingContainerView.h"
#include "calibration/CalibrationOnlyView.h"
#include "calibration/CalibrationRunner.h"
#include "components/AfterFirstPaint.h"
#include "components/DesignTokens.h"
#include "onboarding/PermissionManager.h"
#include "platform/QuitRequest.h"
#include "services/AppState.h"
#include "settings/shell/SettingsShellView.h"

#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace quillmere {

RootView::RootView(const AppContext &context, const LaunchValues &launch, QWidget *parent, ScreenBuild build)
    : QWidget(parent)
    , m_permissions(std::make_unique<PermissionManager>(context.telemetry, nullptr, kPermissionPollIntervalMs,
                                                        PermissionManager::FirstRefresh::byOwner))
    , m_runner(std::make_unique<CalibrationRunner>())
    , m_context(context)
    , m_launch(launch)
{
    m_context.runner = m_runner.get();
    m_context.permissions = m_permissions.get();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_context.appState)
        connect(m_context.appState, &AppState::modeChanged, this, &RootView::route);
    m_screen = screenFor(currentMode(), m_launch.forceAnalyticsPromptPreview);
    // Only onboarding shows the permission states: they are read before it is built, on a
    // pool thread while the window maps when it builds on request. Elsewhere the refresh
    // (a scan of the user's processes) runs on a pool thread once the window has painted.
    if (m_screen != Screen::onboarding) {
        new AfterFirstPaint(this, [this] {
            if (!std::exchange(m_permissionsRefreshed, true))
                m_permissions->refreshPermissionsInBackground();
        });
    } else if (build == ScreenBuild::onRequest) {
        m_permissionsRefreshed = true;
        m_statesPending = true;
        m_permissions->refreshPermissionsInBackground([this] {
            m_statesPending = false;
            if (const auto pending = std::exchange(m_buildWhenRead, nullptr))
                pending();
        });
    }
    if (build == ScreenBuild::now)
        buildScreen();
}

RootView::~RootView()
{
    // The screen goes first: it holds pointers to the runner and permissions below.
    delete m_screenWidget;
}

RootView::Screen RootView::screenFor(AppMode mode, bool forceAnalyticsPromptPreview)
{
    if (mode == AppMode::calibrationOnly)
        return Screen::calibrationOnly;
    if (forceAnalyticsPromptPreview || mode == AppMode::onboarding)
        return Screen::onboarding;
    return Screen::settings;
}

QWidget *RootView::makeScreen(Screen screen)
{
    switch (screen) {
    case Screen::calibrationOnly:
        return new CalibrationOnlyView(m_context, m_launch, this);
    case Screen::onboarding:
        return new OnboardingContainerView(m_context, m_launch, this);
    case Screen::settings:
        return new SettingsShellView(m_context, m_launch, this);
    }
    return nullptr;
}

void RootView::whenScreenCanBeBuilt(std::function<void()> build)
{
    // The states' answer comes at a later turn, and never after a quit.
    if (m_statesPending) {
        m_buildWhenRead = std::move(build);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [build = std::move(build)] {
            if (!platform::quitRequested())
                build();
        },
        Qt::QueuedConnection);
}

AppMode RootView::currentMode() const
{
    return m_context.appState ? m_context.appState->mode() : AppMode::onboarding;
}

void RootView::buildScreen()
{
    if (m_screenWidget)
        return;
    m_screen = screenFor(currentMode(), m_launch.forceAnalyticsPromptPreview);
    if (m_screen == Screen::onboarding)
        refreshPermissionsOnce();
    m_screenWidget = makeScreen(m_screen);
    layout()->addWidget(m_screenWidget);
}

void RootView::route()
{
    const Screen wanted = screenFor(currentMode(), m_launch.forceAnalyticsPromptPreview);
    if (wanted == m_screen && m_screenWidget)
        return;
    // The leaving screen may be the one that changed the mode, from inside its own
    // handler, so it is deleted once control is back in the event loop.
    if (QWidget *leaving = m_screenWidget.data()) {
        layout()->removeWidget(leaving);
        leaving->hide();
        leaving->deleteLater();
    }
    m_screen = wanted;
    if (wanted == Screen::onboarding)
        refreshPermissionsOnce();
    m_screenWidget = makeScreen(wanted);
    layout()->addWidget(m_screenWidget);
    m_screenWidget->show();
}

void RootView::refreshPermissionsOnce()
{
    if (m_permissionsRefreshed)
        return;
    m_permissionsRefreshed = true;
    m_permissions->refreshPermissions();
}

void RootView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tokens::appBackground());
}

} // namespace quillmere
