#pragma once

#include "platform/CaptureDevices.h"
#include "runtime_files/QuillmereAppConfig.h"

#include <QList>
#include <QString>

// The texts of the home page, computed from the configuration and the usage figures.
namespace quillmere {

class ConfigManager;

struct GettingStartedStep {
    QString number;
    QString title;
    QString subtitle;

    friend bool operator==(const GettingStartedStep &, const GettingStartedStep &) = default;
};

struct SelectorOption {
    QString label;
    QString value;
};

// "Quill & Mere" / "Voice Only" for `primary_mode`; "On Demand" / "Always On" for `mic_mode`.
const QList<SelectorOption> &modeOptions();
const QList<SelectorOption> &activationOptions();

// The three steps for the configured mode and activation.
QList<GettingStartedStep> gettingStartedSteps(const QuillmereAppConfig &config);
// "Press Right ⌘" for the default hold shortcut, else "Press " and its display text, in
// this platform's key names.
QString holdShortcutStepTitle(const QuillmereAppConfig &config);
QString modeHint(const QuillmereAppConfig &config);
QString activationHint(const QuillmereAppConfig &config);
// Whether the mode uses the camera: not in Voice Only, whose camera menu is dimmed.
bool usesCamera(const QuillmereAppConfig &config);

// Writes a selector's option: nothing when the key already holds it; otherwise the
// value, the `gaze_mode` coupling of that key, and one save.
void chooseMode(ConfigManager &manager, const QString &value);
void chooseActivation(ConfigManager &manager, const QString &value);

// The page's two device menus.
enum class DeviceKind { camera, microphone };

// One row of a device menu: its text, the name stored when it is chosen (empty for the
// system's default device), and whether it is the configured device.
struct DeviceMenuRow {
    QString title;
    QString name;
    QString uniqueID;
    bool checked = false;

    friend bool operator==(const DeviceMenuRow &, const DeviceMenuRow &) = default;
};

// The configured device of that kind; empty for the system's default.
QString configuredDevice(const QuillmereAppConfig &config, DeviceKind kind);
// The menu's face: the configured name, else "Default (<the default device>)"; cut as
// the pages show device names.
QString deviceButtonText(const QString &configured, const QString &defaultName);
// "Default (<the default device>)", then each listed device; the configured one is
// checked, the default row when none is configured.
QList<DeviceMenuRow> deviceMenuRows(const QString &configured, const QString &defaultName,
                                    const QList<platform::CaptureDevice> &devices);
// Stores the device chosen from a menu and saves, also when it was the configured one.
void chooseDevice(ConfigManager &manager, DeviceKind kind, const QString &name);

// "999", "1.0k", "12.3k": below 1000 the number itself, else thousands with one decimal.
QString usageCountText(qint64 count);
// "0m", "~59m", "~1h", "~1h1m".
QString timeSavedText(qint64 minutes);

} // namespace quillmere
