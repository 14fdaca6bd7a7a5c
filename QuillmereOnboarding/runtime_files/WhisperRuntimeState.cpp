/*
 * Decodes the runtime's JSON state files from bytes the caller has already read, and turns them
 * into the live runtime state and the writing-cleanup card's state and text. Each decoder returns
 * nothing when the JSON is not an object or a required key is absent or of the wrong type. The
 * readers then apply liveness rules: the ready file's status and pid gate everything, and the
 * named process must answer a zero signal. cleanupDisplayState maps a checked status onto
 * WritingCleanupDisplayState, and cleanupStatusText switches on the integer values of that enum.
 */
#include "runtime_files/WhisperRuntimeState.h"

#include "platform/ProductTexts.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/QuillmereAppConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>

namespace quillmere {
namespace {

// Upper bound on runtime pids, used by isValidProvenance and readWhisperRuntimeState; the lower
// bound of 1 is checked beside it.
constexpr qint64 kMaxPid = 2147483647;

// An absent key and an explicit JSON null are treated alike, so an optional field may be left out
// or written as null.
bool isMissing(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull();
}

// Whitespace-only text counts as no text, so a field holding only spaces fails validation.
bool hasText(const QString &text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

std::optional<QuillmereRuntimeReadyState> QuillmereRuntimeReadyState::decode(const QByteArray &bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const auto pid = json::toInteger(object->value(QLatin1StringView("pid")));
    const auto status = json::toString(object->value(QLatin1StringView("status")));
    if (!pid || !status)
        return std::nullopt;
    return QuillmereRuntimeReadyState{*pid, *status};
}

// All eight scalar fields are required. provisioning_required_models is optional, but when it is
// present and not a string list the whole decode fails rather than dropping that one field. Values
// are not range-checked here; isValidProvenance does that.
std::optional<WhisperRuntimeProvenance> WhisperRuntimeProvenance::decode(const QByteArray &bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const auto field = [&](const char *key) { return object->value(QLatin1StringView(key)); };
    const auto schema = json::toInteger(field("schema_version"));
    const auto runtimePid = json::toInteger(field("runtime_pid"));
    const auto selected = json::toString(field("selected_backend"));
    const auto requested = json::toString(field("requested_backend"));
    const auto generatedAt = json::toString(field("generated_at"));
    const auto primary = json::toString(field("primary_model"));
    const auto previewEnabled = json::toBool(field("preview_enabled"));
    const auto previewModel = json::toString(field("preview_model"));
    if (!schema || !runtimePid || !selected || !requested || !generatedAt || !primary || !previewEnabled ||
        !previewModel)
        return std::nullopt;

    WhisperRuntimeProvenance provenance{*schema,  *runtimePid,     *selected,     *requested,  *generatedAt,
                                        *primary, *previewEnabled, *previewModel, std::nullopt};
    if (!isMissing(*object, QLatin1StringView("provisioning_required_models"))) {
        const auto models = json::toStringList(field("provisioning_required_models"));
        if (!models)
            return std::nullopt;
        provenance.provisioning_required_models = *models;
    }
    return provenance;
}

std::optional<WritingCleanupStatus> WritingCleanupStatus::decode(const QByteArray &bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const auto pid = json::toInteger(object->value(QLatin1StringView("pid")));
    const auto state = json::toString(object->value(QLatin1StringView("state")));
    const auto progress = json::toInteger(object->value(QLatin1StringView("progress")));
    if (!pid || !state || !progress)
        return std::nullopt;
    // A pid that does not fit in 32 bits rejects the whole file rather than being narrowed, e.g.
    // 4294967296 gives nothing.
    if (*pid < std::numeric_limits<qint32>::min() || *pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    WritingCleanupStatus status{qint32(*pid), *state, *progress, std::nullopt};
    // An absent or null "model" leaves model empty, and readWritingCleanupStatus and
    // cleanupDisplayState then treat the status as not belonging to the cleanup model.
    if (!isMissing(*object, QLatin1StringView("model"))) {
        const auto model = json::toString(object->value(QLatin1StringView("model")));
        if (!model)
            return std::nullopt;
        status.model = *model;
    }
    return status;
}

bool isProcessAlive(qint64 pid)
{
    // kill() takes a pid_t; anything outside it cannot name a process.
    if (pid < std::numeric_limits<pid_t>::min() || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 runs only the existence and permission checks and delivers nothing.
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    // Any other failure, such as ESRCH when no process has that pid, counts as not alive.
    return errno == EPERM;
}

// Only schema version 1 passes. "none" is allowed as a selected backend but not as a requested
// one, and "auto" is allowed only as requested. The timestamp and model names need non-blank text;
// preview_enabled and provisioning_required_models are not checked.
bool isValidProvenance(const WhisperRuntimeProvenance &p)
{
    static const QStringList selected{QStringLiteral("coreml"), QStringLiteral("metal"), QStringLiteral("none")};
    static const QStringList requested{QStringLiteral("auto"), QStringLiteral("coreml"), QStringLiteral("metal")};
    return p.schema_version == 1 && p.runtime_pid >= 1 && p.runtime_pid <= kMaxPid &&
           selected.contains(p.selected_backend) && requested.contains(p.requested_backend) &&
           hasText(p.generated_at) && hasText(p.primary_model) && hasText(p.preview_model);
}

// The ready file decides liveness. The result is notLive when that file is missing or undecodable,
// its status is not "ready" or "switching", its pid is out of range, or its process is dead; in
// each of these cases the provenance bytes are never decoded.
WhisperRuntimeState readWhisperRuntimeState(const std::optional<QByteArray> &provenanceBytes,
                                            const std::optional<QByteArray> &readyBytes)
{
    if (!readyBytes)
        return WhisperRuntimeState::notLive();
    const auto ready = QuillmereRuntimeReadyState::decode(*readyBytes);
    if (!ready)
        return WhisperRuntimeState::notLive();
    if (ready->status != QLatin1StringView("ready") && ready->status != QLatin1StringView("switching"))
        return WhisperRuntimeState::notLive();
    // Pid 0 and negative pids would signal process groups: never treat them as a runtime.
    if (ready->pid < 1 || ready->pid > kMaxPid)
        return WhisperRuntimeState::notLive();
    if (!isProcessAlive(ready->pid))
        return WhisperRuntimeState::notLive();

    WhisperRuntimeState state;
    state.isRuntimeLive = true;
    // A "switching" runtime still counts as live, with isSwitching also set.
    state.isSwitching = ready->status == QLatin1StringView("switching");
    // Missing or invalid provenance leaves the runtime live, only without provenance.
    if (provenanceBytes) {
        auto provenance = WhisperRuntimeProvenance::decode(*provenanceBytes);
        // A provenance left behind by an earlier runtime process is never shown.
        if (provenance && isValidProvenance(*provenance) && provenance->runtime_pid == ready->pid)
            state.provenance = std::move(provenance);
    }
    return state;
}

// A status is returned only when it decodes with a positive pid, both the configured model and the
// file's model equal kWritingCleanupModel, and that process is alive. The string comparisons run
// before the kill() probe.
std::optional<WritingCleanupStatus> readWritingCleanupStatus(const std::optional<QByteArray> &bytes,
                                                             const QString &configuredCleanupModel)
{
    if (!bytes)
        return std::nullopt;
    auto status = WritingCleanupStatus::decode(*bytes);
    if (!status || status->pid < 1)
        return std::nullopt;
    if (configuredCleanupModel != QLatin1StringView(kWritingCleanupModel))
        return std::nullopt;
    if (!status->model || *status->model != QLatin1StringView(kWritingCleanupModel))
        return std::nullopt;
    if (!isProcessAlive(status->pid))
        return std::nullopt;
    return status;
}

std::optional<WritingCleanupStatus> readWritingCleanupStatus(const std::optional<QByteArray> &bytes,
                                                             const QuillmereAppConfig &config)
{
    return readWritingCleanupStatus(bytes, config.writing_cleanup_model);
}

CleanupDisplay cleanupDisplayState(bool enabled, const QString &model,
                                   const std::optional<WritingCleanupStatus> &status, bool runtimeLive)
{
    using S = WritingCleanupDisplayState;
    CleanupDisplay display;
    // Progress is clamped before the enabled check, so even a disabled result carries it: 150
    // becomes 100, -5 becomes 0, and no status gives 0.
    display.progress = status ? int(std::clamp<qint64>(status->progress, 0, 100)) : 0;
    // This fallback is used when the status cannot be taken for the cleanup model or names an
    // unknown state. It is checking if the runtime is live, otherwise waiting for the runtime.
    const S fallback = runtimeLive ? S::checking : S::waitingForRuntime;
    if (!enabled) {
        display.state = S::disabled;
        return display;
    }
    const QLatin1StringView cleanupModel(kWritingCleanupModel);
    // The configured model and the status's own model must both be the cleanup model; a status
    // with no model fails this check too.
    if (model != cleanupModel || !status || !status->model || *status->model != cleanupModel) {
        display.state = fallback;
        return display;
    }
    const QString &state = status->state;
    if (state == QLatin1StringView("checking"))
        display.state = S::checking;
    else if (state == QLatin1StringView("downloading"))
        display.state = S::downloading;
    else if (state == QLatin1StringView("preparing") || state == QLatin1StringView("loading") ||
             state == QLatin1StringView("warming"))
        display.state = S::preparing;
    else if (state == QLatin1StringView("ready"))
        display.state = S::ready;
    else if (state == QLatin1StringView("failed"))
        display.state = S::failed;
    else if (state == QLatin1StringView("paused_memory"))
        display.state = S::pausedForMemory;
    else if (state == QLatin1StringView("sleeping"))
        display.state = S::sleeping;
    else
        display.state = fallback;
    return display;
}

// state is a WritingCleanupDisplayState value passed as an int. Case 3 appends the progress, so 42
// gives "Downloading · 42%". A negative state also falls through to the default text.
QString cleanupStatusText(int state, int progress)
{
    switch (state) {
    case 0:
        return QStringLiteral("Downloads when enabled");
    case 1:
        return QStringLiteral("Start Quillmere to prepare Q7-mini.");
    case 2:
        return QStringLiteral("Checking model\u2026");
    case 3:
        return QStringLiteral("Downloading \u00B7 ") + QString::number(progress) + QLatin1Char('%');
    case 4:
        return QStringLiteral("Preparing model\u2026");
    case 5:
        return platform::productText(platform::ProductText::modelReady);
    case 6:
        return QStringLiteral("Couldn't prepare the model");
    case 7:
        return QStringLiteral("Polish paused \u2014 not enough available memory. Transcription continues normally.");
    default:
        // 8, and anything above it.
        return QStringLiteral("Model released while idle. Loads automatically when needed.");
    }
}

} // namespace quillmere
