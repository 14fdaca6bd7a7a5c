/*
 * Turns the command line into LaunchFlags, picks a role from them, and derives the launch values
 * and the launch event's properties. LaunchFlags::parse reads each flag through argumentValue and
 * hasArgument. decideRole takes those flags plus the mode and embedding the caller found, and
 * makeLaunchValues combines flags, that role and a LaunchContext, so it needs decideRole's result
 * first.
 */
#include "services/LaunchOptions.h"

#include "runtime_files/SharedPaths.h"
#include "services/AppState.h"

#include <limits>

namespace quillmere {

std::optional<QString> argumentValue(const QStringList &arguments, const QString &flag)
{
    // The following element is taken as it is, even when it is another flag: {"--page",
    // "--force-settings"} gives "--force-settings" as the page.
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

bool hasArgument(const QStringList &arguments, const QString &flag)
{
    return arguments.contains(flag);
}

int parseCameraIndex(const std::optional<QString> &value)
{
    // An absent flag reads as "0", which gives camera 0.
    const QString text = value.value_or(QStringLiteral("0"));
    qsizetype i = 0;
    bool negative = false;
    // One leading sign only: "+-3" reaches the digit loop with "-3" and gives 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty value or a lone sign gives 0.
    if (i == text.size())
        return 0;
    // Accumulate as a negative number so that INT_MIN parses too.
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return 0;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // The bound is INT_MAX + 1 so that the digits of "-2147483648" survive the loop; checking
        // inside the loop also keeps a long digit string from overflowing long long.
        if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    // Only the negative side may reach INT_MAX + 1: "-2147483648" gives INT_MIN, while
    // "2147483648" gives 0.
    if (!negative && magnitude > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

std::optional<int> parseOnboardingStepRawValue(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    // Matching is exact and case-sensitive: "Setup" gives nothing.
    if (*value == QLatin1String("setup"))
        return 0;
    if (*value == QLatin1String("configuration") || *value == QLatin1String("gaze-setup") ||
        *value == QLatin1String("gaze_setup"))
        return 1;
    if (*value == QLatin1String("calibration"))
        return 2;
    return std::nullopt;
}

LaunchFlags LaunchFlags::parse(const QStringList &arguments,
                               const std::optional<QString> &analyticsPromptPreviewEnvironment)
{
    LaunchFlags flags;
    const auto has = [&](const char *flag) { return hasArgument(arguments, QLatin1String(flag)); };
    const auto value = [&](const char *flag) { return argumentValue(arguments, QLatin1String(flag)); };

    flags.calibrationOnly = has("--calibration-only");
    flags.forceOnboarding = has("--force-onboarding");
    flags.forceSettings = has("--force-settings");
    flags.launchedByQuillmere = has("--launched-by-quillmere");
    // The environment counts only when it is exactly "1"; an unset variable is an empty optional
    // and never equals it.
    flags.analyticsPromptPreview =
        has("--analytics-prompt-preview") || analyticsPromptPreviewEnvironment == QStringLiteral("1");
    flags.startCalibration = has("--start-calibration");
    flags.settingsHelperSwitch = has("--quillmere-settings-helper");
    flags.renderShellGeometryPreview = has("--render-shell-geometry-preview");
    // Kept even when empty, so decideRole still picks the preview role; launchArgumentError is
    // what reports that case.
    flags.renderPreviewPath = value("--render-preview");
    flags.bridgeRequestID = value("--bridge-request-id");
    flags.pageArgument = value("--page");
    flags.onboardingStepRawValue = parseOnboardingStepRawValue(value("--onboarding-step"));
    flags.runtimeBundleID = value("--runtime-bundle-id");
    flags.cameraIndex = parseCameraIndex(value("--camera-index"));
    flags.cameraName = value("--camera-name").value_or(QString());
    flags.modelPath = value("--model-path");
    return flags;
}

RoleDecision decideRole(const LaunchFlags &flags, bool modeIsCalibrationOnly, bool embeddedInHostApp)
{
    const ActivationPolicy windowPolicy =
        flags.launchedByQuillmere ? ActivationPolicy::accessory : ActivationPolicy::regular;
    // Preview outranks every other flag, even calibration-only mode or an embedded helper: it
    // always runs as an accessory and quits after its last window closes.
    if (flags.analyticsPromptPreview || flags.renderShellGeometryPreview || flags.renderPreviewPath)
        return {LaunchRole::preview, ActivationPolicy::accessory, true, false};
    if (modeIsCalibrationOnly)
        return {LaunchRole::calibrationOnlyWindow, windowPolicy, true, false};
    // The settings helper keeps running after its windows close and is always a regular
    // application, whatever launchedByQuillmere says.
    if (embeddedInHostApp || flags.settingsHelperSwitch)
        return {LaunchRole::settingsHelper, ActivationPolicy::regular, false, true};
    // A window application quits with its last window, and runs as an accessory, only when
    // launchedByQuillmere is set.
    return {LaunchRole::windowApplication, windowPolicy, flags.launchedByQuillmere, false};
}

LaunchValues makeLaunchValues(const LaunchFlags &flags, const RoleDecision &role, const LaunchContext &context)
{
    LaunchValues values;
    values.renderPreviewPath = flags.renderPreviewPath;
    values.renderShellGeometryPreview = flags.renderShellGeometryPreview;
    values.launchActivationPolicy = role.activationPolicy;
    values.quitsAfterLastWindowClosed = role.quitsAfterLastWindowClosed;
    values.isSettingsHelper = role.isSettingsHelper;
    // For example, no flag and a host identifier give the host's; neither gives
    // kDefaultRuntimeBundleIdentifier.
    if (flags.runtimeBundleID)
        values.runtimeBundleIdentifier = flags.runtimeBundleID;
    else if (context.hostBundleIdentifier)
        values.runtimeBundleIdentifier = context.hostBundleIdentifier;
    else
        values.runtimeBundleIdentifier = QString::fromLatin1(kDefaultRuntimeBundleIdentifier);
    values.hostAppURL = context.hostAppURL;
    // The helper switch is itself an argument, so a helper started with it is never bare.
    values.isBareSettingsHelper = role.isSettingsHelper && context.embeddedInHostApp && context.argumentCount < 2;
    values.cameraIndex = flags.cameraIndex;
    values.cameraName = flags.cameraName;
    // An empty "--model-path" stays an empty path, since only an absent flag falls back to the
    // default.
    values.modelPath = flags.modelPath.value_or(paths::defaultCalibrationModelURL());
    values.bridgeRequestID = flags.bridgeRequestID;
    values.forceAnalyticsPromptPreview = flags.analyticsPromptPreview;
    values.launchedByQuillmere = flags.launchedByQuillmere;
    return values;
}

QVariantMap appLaunchedProperties(const LaunchFlags &flags)
{
    QString entrypoint = QStringLiteral("settings");
    // calibrationOnly wins over forceOnboarding; "--force-settings" never changes the entry point
    // and is reported as its own property.
    if (flags.calibrationOnly)
        entrypoint = QStringLiteral("calibration_only");
    else if (flags.forceOnboarding)
        entrypoint = QStringLiteral("onboarding");
    // A missing or unknown page name is reported as the home page's raw value.
    const auto page = flags.pageArgument ? settingsPageFromRawValue(*flags.pageArgument) : std::nullopt;
    return {
        {QStringLiteral("entrypoint"), entrypoint},
        {QStringLiteral("force_settings"), flags.forceSettings},
        {QStringLiteral("initial_page"), settingsPageRawValue(page.value_or(SettingsPage::home))},
        {QStringLiteral("start_calibration_requested"), flags.startCalibration},
        {QStringLiteral("launched_by_quillmere"), flags.launchedByQuillmere},
    };
}

std::optional<QString> launchArgumentError(const QStringList &arguments)
{
    // True only when the flag has a following element that is empty; a missing flag, or one in
    // last place, gives an empty optional and passes.
    if (argumentValue(arguments, QStringLiteral("--render-preview")) == QString())
        return QStringLiteral("Provide a PNG output path after --render-preview.");
    return std::nullopt;
}

} // namespace quillmere
