/*
 * Holds the data and decisions behind the models page: the fixed lists of models, backends and
 * idle timeouts; the mapping from configuration and runtime state to each card's badge and
 * surface; and the labels the menus show. Every action goes through edit, which applies one change
 * to the ConfigManager's configuration and then calls updateConfig. The values that depend on the
 * machine, the automatic idle timeout and automatic writing cleanup, read physical memory each
 * time they are called.
 */
#include "settings/models/ModelsPageRules.h"

#include "platform/SystemValues.h"
#include "runtime_files/ConfigManager.h"

#include <functional>

namespace quillmere {

namespace {

void edit(ConfigManager &manager, const std::function<void(QuillmereAppConfig &)> &change)
{
    // The change is applied before updateConfig, which each action reaches exactly once.
    manager.editConfig(change);
    manager.updateConfig();
}

quint64 physicalMemory()
{
    return platform::SystemValues::system().physicalMemory();
}

} // namespace

const QList<ModelOption> &modelCatalogue()
{
    // A function-local static is built once, on the first call, and the returned reference stays
    // valid for the rest of the program.
    static const QList<ModelOption> catalogue{
        {QString::fromLatin1(kBestModelValue), QStringLiteral("Best"),
         QStringLiteral("Highest local transcription quality"), QStringLiteral("Fast"), QStringLiteral("Highest"),
         QStringLiteral("~575 MB"), QStringLiteral("~0.9\u20131.2 GB"),
         QStringLiteral("waveform.path.ecg.rectangle.fill")},
        {QStringLiteral("small.en-q5_1"), QStringLiteral("Balanced"), QStringLiteral("Faster and lighter"),
         QStringLiteral("Fastest"), QStringLiteral("High"), QStringLiteral("~190 MB"),
         QStringLiteral("~0.4\u20130.8 GB"), QStringLiteral("dial.low.fill")},
    };
    return catalogue;
}

ModelRuntimeSyncStatus modelRuntimeSyncStatus(const QuillmereAppConfig &config, const WhisperRuntimeState &runtime)
{
    ModelRuntimeSyncStatus status;
    status.isBestModelSelected = config.whisper_model == QLatin1String(kBestModelValue);
    // Without a live runtime that has provenance, there is no runtime model and no switching; only
    // isBestModelSelected is filled in.
    if (!runtime.isRuntimeLive || !runtime.provenance)
        return status;
    status.runtimePrimaryModel = runtime.provenance->primary_model;
    // For example, Best is configured while the runtime still runs small.en-q5_1: switching is
    // true.
    status.isSwitchingModel = runtime.provenance->primary_model != config.whisper_model;
    return status;
}

ModelCardState modelCardState(const ModelOption &option, const QuillmereAppConfig &config,
                              const ModelRuntimeSyncStatus &sync)
{
    ModelCardState card;
    card.isSelected = config.whisper_model == option.value;
    // A card is the runtime's only when a runtime model is known and equals this option's value.
    card.isRuntimeModel = sync.runtimePrimaryModel && *sync.runtimePrimaryModel == option.value;
    const QString check = QStringLiteral("checkmark.circle.fill");
    // Badge precedence: a selected card shows "Switching" while switching, "Active" if the runtime
    // runs it, and otherwise "Selected". An unselected running card shows "Current". Any other
    // card keeps no badge and the plain surface.
    if (card.isSelected) {
        if (sync.isSwitchingModel)
            card.badge = ModelBadge{QStringLiteral("Switching"), QStringLiteral("arrow.clockwise")};
        else if (card.isRuntimeModel)
            card.badge = ModelBadge{QStringLiteral("Active"), check};
        else
            card.badge = ModelBadge{QStringLiteral("Selected"), check};
        card.surface = ModelCardSurface::selected;
    } else if (card.isRuntimeModel) {
        card.badge = ModelBadge{QStringLiteral("Current"), QStringLiteral("circle.fill")};
        card.surface = ModelCardSurface::runtimeModel;
    }
    return card;
}

void selectModel(ConfigManager &manager, const ModelOption &option)
{
    edit(manager, [&](QuillmereAppConfig &config) { config.whisper_model = option.value; });
}

void setWritingCleanupEnabled(ConfigManager &manager, bool enabled)
{
    edit(manager, [&](QuillmereAppConfig &config) {
        // The policy string and the flag are set together, and the model is always reset to
        // kWritingCleanupModel.
        config.writing_cleanup_policy = enabled ? QStringLiteral("on") : QStringLiteral("off");
        config.writing_cleanup_enabled = enabled;
        config.writing_cleanup_model = QString::fromLatin1(kWritingCleanupModel);
    });
}

void useAutomaticWritingCleanup(ConfigManager &manager)
{
    // Memory is read before the edit, so the decision is made once, outside the change.
    const bool enabled = defaultWritingCleanupEnabled(physicalMemory());
    edit(manager, [&](QuillmereAppConfig &config) {
        config.writing_cleanup_policy = QStringLiteral("auto");
        config.writing_cleanup_enabled = enabled;
        config.writing_cleanup_model = QString::fromLatin1(kWritingCleanupModel);
    });
}

const QList<BackendOption> &backendOptions()
{
    static const QList<BackendOption> options{
        {QStringLiteral("performance"), QStringLiteral("On")},
        {QStringLiteral("compact"), QStringLiteral("Off")},
    };
    return options;
}

BackendOption selectedBackendOption(const QuillmereAppConfig &config)
{
    for (const BackendOption &option : backendOptions()) {
        if (option.value == config.whisper_backend_policy)
            return option;
    }
    // An unknown or empty stored policy falls back to the first option, "performance".
    return backendOptions().first();
}

QString backendMenuItemText(const BackendOption &option)
{
    // "performance" gives "On (Default)"; "compact" gives "Off".
    return option.value == QLatin1String("performance") ? option.label + QStringLiteral(" (Default)") : option.label;
}

void selectBackendPolicy(ConfigManager &manager, const QString &value)
{
    edit(manager, [&](QuillmereAppConfig &config) { config.whisper_backend_policy = value; });
}

const QList<IdleTimeoutOption> &idleTimeoutOptions()
{
    static const QList<IdleTimeoutOption> options{
        {60, QStringLiteral("1 minute")},
        {120, QStringLiteral("2 minutes")},
        {300, QStringLiteral("5 minutes")},
    };
    return options;
}

QString idleTimeoutLabel(qint64 seconds, const QString &policy)
{
    if (policy == QLatin1String("auto")) {
        // Whole minutes, rounded down, never below 1: 150 seconds gives "Automatic (2 min)" and 30
        // seconds gives "Automatic (1 min)".
        const qint64 minutes = seconds >= 60 ? seconds / 60 : 1;
        return QStringLiteral("Automatic (%1 min)").arg(minutes);
    }
    for (const IdleTimeoutOption &option : idleTimeoutOptions()) {
        if (option.value == seconds)
            return option.label;
    }
    // Any other policy with unlisted seconds, such as 90, shows "Custom".
    return QStringLiteral("Custom");
}

qint64 autoIdleTimeoutSeconds(quint64 memory)
{
    return defaultIdleTimeoutSeconds(memory);
}

qint64 autoIdleTimeoutSeconds()
{
    return autoIdleTimeoutSeconds(physicalMemory());
}

QString automaticRetentionItemText()
{
    // Passing "manual" makes the label come from the list, so 120 seconds gives "Automatic (2
    // minutes)"; an unlisted value would give "Automatic (Custom)".
    return QStringLiteral("Automatic (%1)").arg(idleTimeoutLabel(autoIdleTimeoutSeconds(), QStringLiteral("manual")));
}

bool isAutomaticRetentionChecked(const QuillmereAppConfig &config)
{
    return config.whisper_retention_policy == QLatin1String("auto");
}

bool isIdleTimeoutChecked(const QuillmereAppConfig &config, const IdleTimeoutOption &option)
{
    // Requiring "manual" keeps the "2 minutes" item unchecked when the "auto" policy has also
    // stored 120 seconds.
    return config.whisper_retention_policy == QLatin1String("manual") &&
           config.whisper_idle_timeout_seconds == option.value;
}

void selectAutomaticRetention(ConfigManager &manager)
{
    // The machine's memory is read now, before the edit, and the computed seconds are stored
    // alongside the "auto" policy.
    const qint64 seconds = autoIdleTimeoutSeconds();
    edit(manager, [&](QuillmereAppConfig &config) {
        config.whisper_retention_policy = QStringLiteral("auto");
        config.whisper_idle_timeout_seconds = seconds;
    });
}

void selectManualIdleTimeout(ConfigManager &manager, qint64 seconds)
{
    // Values from 1 to 299 are kept, and anything else, including 0, negatives and 300 upward,
    // stores 300: 60 stays 60 and 600 becomes 300.
    const qint64 stored = seconds >= 1 && seconds <= 299 ? seconds : 300;
    edit(manager, [&](QuillmereAppConfig &config) {
        config.whisper_retention_policy = QStringLiteral("manual");
        config.whisper_idle_timeout_seconds = stored;
    });
}

} // namespace quillmere
