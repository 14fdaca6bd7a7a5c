#pragma once

#include "runtime_files/QuillmereAppConfig.h"
#include "runtime_files/WhisperRuntimeState.h"

#include <QList>
#include <QString>

#include <optional>

// The rules of the models page: the speech-model catalogue, which card shows which
// runtime badge, and the page's actions. Each action edits the manager's published
// configuration and then calls updateConfig exactly once.
namespace quillmere {

class ConfigManager;

inline constexpr const char *kBestModelValue = "large-v3-turbo-q5_0";

struct ModelOption {
    QString value;
    QString label;
    QString subtitle;
    QString latency;
    QString accuracy;
    QString size;
    QString memory;
    QString icon;
};

// The two offered speech models, Best first.
const QList<ModelOption> &modelCatalogue();

struct ModelRuntimeSyncStatus {
    std::optional<QString> runtimePrimaryModel;
    bool isSwitchingModel = false;
    bool isBestModelSelected = false;
};

ModelRuntimeSyncStatus modelRuntimeSyncStatus(const QuillmereAppConfig &config, const WhisperRuntimeState &runtime);

enum class ModelCardSurface { selected, runtimeModel, plain };

struct ModelBadge {
    QString text;
    QString symbol;

    bool operator==(const ModelBadge &) const = default;
};

struct ModelCardState {
    bool isSelected = false;
    bool isRuntimeModel = false;
    std::optional<ModelBadge> badge;
    ModelCardSurface surface = ModelCardSurface::plain;
};

ModelCardState modelCardState(const ModelOption &option, const QuillmereAppConfig &config,
                              const ModelRuntimeSyncStatus &sync);

void selectModel(ConfigManager &manager, const ModelOption &option);
void setWritingCleanupEnabled(ConfigManager &manager, bool enabled);
// Automatic cleanup is on only above 16 GiB of physical memory, read now.
void useAutomaticWritingCleanup(ConfigManager &manager);

struct BackendOption {
    QString value;
    QString label;

    bool operator==(const BackendOption &) const = default;
};

// ("performance", "On") then ("compact", "Off").
const QList<BackendOption> &backendOptions();
// The option the stored policy names, else the first.
BackendOption selectedBackendOption(const QuillmereAppConfig &config);
// "On (Default)" for the performance option, else its label.
QString backendMenuItemText(const BackendOption &option);
void selectBackendPolicy(ConfigManager &manager, const QString &value);

struct IdleTimeoutOption {
    qint64 value = 0;
    QString label;
};

// 1, 2 and 5 minutes.
const QList<IdleTimeoutOption> &idleTimeoutOptions();
QString idleTimeoutLabel(qint64 seconds, const QString &policy);
// 60 s up to 8 GiB, 120 s below 24 GiB, 300 s from 24 GiB.
qint64 autoIdleTimeoutSeconds(quint64 physicalMemory);
// The same for this machine, read now.
qint64 autoIdleTimeoutSeconds();
// The first item of the keep-models-ready menu: the value this machine would get now.
QString automaticRetentionItemText();
bool isAutomaticRetentionChecked(const QuillmereAppConfig &config);
bool isIdleTimeoutChecked(const QuillmereAppConfig &config, const IdleTimeoutOption &option);

void selectAutomaticRetention(ConfigManager &manager);
// Keeps 1 to 299 seconds; any other number stores 300.
void selectManualIdleTimeout(ConfigManager &manager, qint64 seconds);

} // namespace quillmere
