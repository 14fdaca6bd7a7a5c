#include "calibration/CalibrationOnlyView.h"

#include "calibration/CalibrationStageBinding.h"
#include "calibration/CalibrationView.h"
#include "components/ViewAppearance.h"
#include "platform/ActivationPolicy.h"
#include "platform/ApplicationActivation.h"
#include "runtime_files/ConfigManager.h"
#include "services/ApplicationTermination.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace quillmere {
namespace {

constexpr const char *kLaunchedByQuillmereFlag = "--launched-by-quillmere";

bool &autoStartFlag()
{
    static bool started = false;
    return started;
}

} // namespace

CalibrationOnlyView::CalibrationOnlyView(const AppContext &context, const LaunchValues &launch, QWidget *parent)
    : QWidget(parent)
    , m_runner(context.runner)
    , m_stage(CalibrationStageBinding::owned(CalibrationStage::ready(), this))
    , m_launch(launch)
{
    // What a window of its own would have read as it opened.
    context.configManager->reload();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With a bridge request the runtime's own run is the one followed: the card starts
    // none of its own, which would cancel it.
    m_card = new CalibrationView(
        &CalibrationOnlyView::terminateAfterCompletion, m_launch, false,
        [this] { return !hasBridgeRequest() && shouldAutoStartOnce(); }, m_runner, m_stage, context.configManager);
    connect(m_card, &CalibrationView::cancelRequested, this, &CalibrationOnlyView::terminateAndExit);
    layout->addWidget(m_card);
    // Each appearance activates the application; bringing the windows forward shows
    // nothing again, so it is no new appearance.
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this, [this] { attachToBridgeRequest(); });
}

CalibrationOnlyView::~CalibrationOnlyView() = default;

bool CalibrationOnlyView::shouldAutoStartOnce()
{
    const bool started = autoStartFlag();
    autoStartFlag() = true;
    return !started;
}

void CalibrationOnlyView::resetAutoStartForTesting()
{
    autoStartFlag() = false;
}

bool CalibrationOnlyView::hasBridgeRequest() const
{
    return m_launch.bridgeRequestID && !m_launch.bridgeRequestID->isEmpty();
}

void CalibrationOnlyView::attachToBridgeRequest()
{
    activateAppWindows(QCoreApplication::arguments());
    if (!hasBridgeRequest() || m_didStartBridgeAttachment)
        return;
    m_didStartBridgeAttachment = true;
    // Before the attachment: a window that cannot be opened fails the run at once, and
    // that failure must stay what the card shows.
    m_stage->setStage(CalibrationStage::calibrating());
    if (m_runner)
        m_runner->attachToBridgeRun(m_launch.modelPath, *m_launch.bridgeRequestID);
}

void CalibrationOnlyView::activateAppWindows(const QStringList &arguments)
{
    platform::setActivationPolicy(arguments.contains(QLatin1String(kLaunchedByQuillmereFlag))
                                      ? ActivationPolicy::accessory
                                      : ActivationPolicy::regular);
    auto &activation = platform::ApplicationActivation::system();
    activation.activate();
    activation.bringEveryWindowForward();
}

void CalibrationOnlyView::terminateAfterCompletion()
{
    termination::requestApplicationTermination(0);
}

void CalibrationOnlyView::terminateAndExit()
{
    termination::requestApplicationTermination(1);
}

} // namespace quillmere
