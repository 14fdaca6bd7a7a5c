/*
 * Derives what the home page shows from the configuration: selector options, the three
 * getting-started steps, hints, device menu rows and usage figures. It also writes the user's
 * choices back through ConfigManager. kVoiceOnly, kGazeVoice and kOnDemand are the stored strings
 * that primary_mode and mic_mode are compared with, so the option values and every branch here
 * must use the same strings. Each writer changes the configuration in a single editConfig call,
 * then calls updateConfig once.
 */
#include "settings/home/HomePageRules.h"

#include "onboarding/DeviceNames.h"
#include "platform/ProductTexts.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/QuillmereShortcutConfig.h"

namespace quillmere {

namespace {

const QString kVoiceOnly = QStringLiteral("voice_only");
const QString kGazeVoice = QStringLiteral("gaze_voice");
const QString kOnDemand = QStringLiteral("on-demand");

QString phraseStepTitle(const QuillmereAppConfig &config)
{
    return QStringLiteral("Say \"%1\"").arg(config.voice_send_phrase);
}

} // namespace

const QList<SelectorOption> &modeOptions()
{
    // Function-local statics are built on the first call, so every caller gets a reference to the
    // same list.
    static const QList<SelectorOption> options{{QStringLiteral("Quill & Mere"), kGazeVoice},
                                               {QStringLiteral("Voice Only"), kVoiceOnly}};
    return options;
}

const QList<SelectorOption> &activationOptions()
{
    static const QList<SelectorOption> options{{QStringLiteral("On Demand"), kOnDemand},
                                               {QStringLiteral("Always On"), QStringLiteral("continuous")}};
    return options;
}

QString holdShortcutStepTitle(const QuillmereAppConfig &config)
{
    const QuillmereHoldShortcut &hold = config.shortcuts.on_demand_hold;
    // Only the command key with the default sides gets the platform's fixed title; any other hold
    // shortcut is spelled out.
    if (hold == makeHoldShortcut({QStringLiteral("command")}, defaultHoldSides()))
        return platform::productText(platform::ProductText::holdStepTitle);
    return QStringLiteral("Press ") + holdShortcutDisplayText(hold);
}

QList<GettingStartedStep> gettingStartedSteps(const QuillmereAppConfig &config)
{
    const bool voiceOnly = config.primary_mode == kVoiceOnly;
    const bool onDemand = config.mic_mode == kOnDemand;
    const QString chooseApp = QStringLiteral("Choose an app");
    const QString placeCursor = QStringLiteral("Place the cursor where the text should go");
    const QString atCursor = QStringLiteral("Your words appear at the cursor");
    const QString inWindow = QStringLiteral("Your words appear in that window");
    const QString speakRelease = QStringLiteral("Speak, then release");
    const QString speakNaturally = QStringLiteral("Speak naturally");
    const QString lookAtWindow = QStringLiteral("Look at a window");
    const QString activates = QStringLiteral("Quillmere activates that window");
    QList<std::pair<QString, QString>> steps;
    // Four cases from two flags. Example: voice_only with on-demand gives "Choose an app", then
    // the hold shortcut title, then "Speak, then release".
    if (voiceOnly && onDemand) {
        steps = {{chooseApp, placeCursor},
                 {holdShortcutStepTitle(config), QStringLiteral("Keep the shortcut held while you speak")},
                 {speakRelease, atCursor}};
    } else if (voiceOnly) {
        steps = {{chooseApp, placeCursor},
                 {speakNaturally, QStringLiteral("Quillmere listens in the focused app")},
                 {phraseStepTitle(config), atCursor}};
    } else if (onDemand) {
        steps = {{holdShortcutStepTitle(config), QStringLiteral("Keep the shortcut held while you dictate")},
                 {lookAtWindow, activates},
                 {speakRelease, inWindow}};
    } else {
        steps = {{lookAtWindow, activates},
                 {speakNaturally, QStringLiteral("Keep looking there while you dictate")},
                 {phraseStepTitle(config), inWindow}};
    }
    QList<GettingStartedStep> result;
    // The numbers come from the order, 1 to 3, not from the tables above.
    for (qsizetype i = 0; i < steps.size(); ++i)
        result.append({QString::number(i + 1), steps[i].first, steps[i].second});
    return result;
}

QString modeHint(const QuillmereAppConfig &config)
{
    return config.primary_mode == kVoiceOnly ? QStringLiteral("Send dictation to the app that is already focused.")
                                             : QStringLiteral("Use your gaze to choose where dictation goes.");
}

QString activationHint(const QuillmereAppConfig &config)
{
    if (config.mic_mode == kOnDemand)
        return QStringLiteral("Hold %1 while you look and speak.")
            .arg(holdShortcutDisplayText(config.shortcuts.on_demand_hold));
    return QStringLiteral("Start speaking, then say \"%1\" to send.").arg(config.voice_send_phrase);
}

bool usesCamera(const QuillmereAppConfig &config)
{
    // Any primary_mode other than voice_only counts as using the camera, including values that are
    // not among the options.
    return config.primary_mode != kVoiceOnly;
}

void chooseMode(ConfigManager &manager, const QString &value)
{
    // Choosing the option already stored returns here, so nothing is written or saved.
    if (manager.config().primary_mode == value)
        return;
    manager.editConfig([&](QuillmereAppConfig &config) {
        config.primary_mode = value;
        // Switching to gaze_voice copies mic_mode into gaze_mode; switching to voice only leaves
        // gaze_mode as it was.
        if (config.primary_mode == kGazeVoice)
            config.gaze_mode = config.mic_mode;
    });
    manager.updateConfig();
}

void chooseActivation(ConfigManager &manager, const QString &value)
{
    if (manager.config().mic_mode == value)
        return;
    manager.editConfig([&](QuillmereAppConfig &config) {
        config.mic_mode = value;
        // Here gaze_mode always follows the new mic_mode, whatever the primary mode.
        config.gaze_mode = config.mic_mode;
    });
    manager.updateConfig();
}

QString configuredDevice(const QuillmereAppConfig &config, DeviceKind kind)
{
    return kind == DeviceKind::camera ? config.camera_name : config.microphone_name;
}

QString deviceButtonText(const QString &configured, const QString &defaultName)
{
    // Example: with nothing configured and a default device named Built-in Mic, the face shows
    // "Default (Built-in Mic)" as shownDeviceName cuts it.
    return shownDeviceName(configured.isEmpty() ? QStringLiteral("Default (%1)").arg(defaultName) : configured);
}

QList<DeviceMenuRow> deviceMenuRows(const QString &configured, const QString &defaultName,
                                    const QList<platform::CaptureDevice> &devices)
{
    QList<DeviceMenuRow> rows{
        {shownDeviceName(QStringLiteral("Default (%1)").arg(defaultName)), QString(), QString(), configured.isEmpty()}};
    for (const platform::CaptureDevice &device : devices)
        rows.append({shownDeviceName(device.localizedName), device.localizedName, device.uniqueID,
                     configured == device.localizedName});
    return rows;
}

void chooseDevice(ConfigManager &manager, DeviceKind kind, const QString &name)
{
    // Unlike chooseMode, there is no early return: picking the configured device again still
    // writes and saves.
    manager.editConfig([&](QuillmereAppConfig &config) {
        (kind == DeviceKind::camera ? config.camera_name : config.microphone_name) = name;
    });
    manager.updateConfig();
}

QString usageCountText(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    // "%.1f" in the C locale: always a point, never grouping.
    return QString::asprintf("%.1fk", double(count) / 1000.0);
}

QString timeSavedText(qint64 minutes)
{
    if (minutes <= 0)
        return QStringLiteral("0m");
    if (minutes < 60)
        return QStringLiteral("~%1m").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("~%1h").arg(minutes / 60);
    // Example: 61 gives "~1h1m", 120 gives "~2h", and 45 gives "~45m"; zero or a negative count
    // shows "0m" with no tilde.
    return QStringLiteral("~%1h%2m").arg(minutes / 60).arg(minutes % 60);
}

} // namespace quillmere
