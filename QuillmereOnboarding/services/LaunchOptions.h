#pragma once

#include "platform/ActivationPolicy.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What the command line and the environment ask of this launch, and the role that follows.
namespace quillmere {

// The element after the first element equal to `flag`; nothing when the flag is missing
// or is the last element (even if it occurs again later).
std::optional<QString> argumentValue(const QStringList &arguments, const QString &flag);
bool hasArgument(const QStringList &arguments, const QString &flag);
// Decimal with an optional sign, digits only, no overflow; anything else gives 0.
int parseCameraIndex(const std::optional<QString> &value);
// "setup" 0, "configuration"/"gaze-setup"/"gaze_setup" 1, "calibration" 2, else nothing.
std::optional<int> parseOnboardingStepRawValue(const std::optional<QString> &value);

// Every flag of the command line, read once.
struct LaunchFlags {
    bool calibrationOnly = false;
    bool forceOnboarding = false;
    bool forceSettings = false;
    bool launchedByQuillmere = false;
    bool analyticsPromptPreview = false; // the switch, or QUILLMERE_ANALYTICS_PROMPT_PREVIEW=1
    bool startCalibration = false;
    bool settingsHelperSwitch = false;
    bool renderShellGeometryPreview = false;
    std::optional<QString> renderPreviewPath; // present even when empty
    std::optional<QString> bridgeRequestID;
    std::optional<QString> pageArgument; // raw, checked against the page names by the caller
    std::optional<int> onboardingStepRawValue;
    std::optional<QString> runtimeBundleID;
    int cameraIndex = 0;
    QString cameraName;
    std::optional<QString> modelPath; // absent: the default calibration model

    // `analyticsPromptPreviewEnvironment` is the value of QUILLMERE_ANALYTICS_PROMPT_PREVIEW.
    static LaunchFlags parse(const QStringList &arguments,
                             const std::optional<QString> &analyticsPromptPreviewEnvironment);
};

enum class LaunchRole { preview, calibrationOnlyWindow, settingsHelper, windowApplication };

struct RoleDecision {
    LaunchRole role = LaunchRole::windowApplication;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool quitsAfterLastWindowClosed = false;
    bool isSettingsHelper = false;

    bool operator==(const RoleDecision &) const = default;
};

// The first matching row: preview; calibration-only mode; embedded or the helper switch;
// otherwise a window application.
RoleDecision decideRole(const LaunchFlags &flags, bool modeIsCalibrationOnly, bool embeddedInHostApp);

inline constexpr const char *kDefaultRuntimeBundleIdentifier = "com.quillmere.app";

// The values start-up fixes once, before the delegate's launch handler runs; the
// delegate and every screen are given them and nothing changes them afterwards.
struct LaunchValues {
    std::optional<QString> renderPreviewPath;
    bool renderShellGeometryPreview = false;
    ActivationPolicy launchActivationPolicy = ActivationPolicy::regular;
    bool quitsAfterLastWindowClosed = false;
    bool isSettingsHelper = false;
    std::optional<QString> runtimeBundleIdentifier;
    std::optional<QString> hostAppURL;
    bool isBareSettingsHelper = false;

    // What the screens start calibrations with.
    QString pythonPath;
    int cameraIndex = 0;
    QString cameraName;
    QString modelPath;
    // The runtime's calibration run that the calibration-only role follows.
    std::optional<QString> bridgeRequestID;
    bool forceAnalyticsPromptPreview = false;
    bool launchedByQuillmere = false;
};

// What host detection found for this launch.
struct LaunchContext {
    bool embeddedInHostApp = false;
    std::optional<QString> hostBundleIdentifier;
    std::optional<QString> hostAppURL;
    qsizetype argumentCount = 1; // element 0, the executable, included
};

// The launch values of a role: the runtime's identifier ("--runtime-bundle-id", even
// empty, else the host's, else the default), whether this is a bare helper, and the
// flags the screens read (the model path: "--model-path", else the default location).
// The Python executable is resolved by the caller.
LaunchValues makeLaunchValues(const LaunchFlags &flags, const RoleDecision &role, const LaunchContext &context);

// The properties of the "app_launched" event.
QVariantMap appLaunchedProperties(const LaunchFlags &flags);

// "--render-preview" given with an empty path cannot write anything: the message for
// standard error, or nothing when the arguments are usable.
std::optional<QString> launchArgumentError(const QStringList &arguments);

} // namespace quillmere
