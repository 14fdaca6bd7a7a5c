/*
 * Turns the JSON object of the configuration file into a QuillmereAppConfig. It starts from a copy
 * of the machine's defaults and overrides each field only when its key holds a value of the
 * expected type. The section helpers all take the defaults `d` and fill the result `c`; policy
 * keys are checked against fixed lists and reconciled with the older keys they replace.
 * configFileNeedsNormalization looks at the same object on its own, and loadConfig parses the
 * bytes once and hands the object to both.
 */
#include "runtime_files/ConfigDecoding.h"

#include "runtime_files/JsonValues.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quillmere {
namespace {

using Keys = QuillmereAppConfig::CodingKeys;

const QString kAuto = QStringLiteral("auto");
const QString kManual = QStringLiteral("manual");
const QString kOn = QStringLiteral("on");
const QString kOff = QStringLiteral("off");
// Decoding replaces this model with "small.en-q5_1", and configFileNeedsNormalization asks for a
// rewrite when the file still names it.
const QString kLegacyWhisperModel = QStringLiteral("base.en-q5_1");

// Reads members by coding key.
class Reader
{
public:
    explicit Reader(const QJsonObject &object)
        : m_object(object)
    {
    }

    QJsonValue value(Keys key) const { return m_object.value(codingKeyName(key)); }
    bool contains(Keys key) const { return m_object.contains(codingKeyName(key)); }

    // Each read overload leaves the field as it was when the conversion gives nothing, so a
    // missing, null or wrongly typed value keeps the default already copied into `c`.
    void read(Keys key, bool &field) const
    {
        if (const auto v = json::toBool(value(key)))
            field = *v;
    }
    void read(Keys key, QString &field) const
    {
        if (const auto v = json::toString(value(key)))
            field = *v;
    }
    void read(Keys key, qint64 &field) const
    {
        if (const auto v = json::toInteger(value(key)))
            field = *v;
    }
    void read(Keys key, double &field) const
    {
        if (const auto v = json::toDouble(value(key)))
            field = *v;
    }

private:
    // Held by reference: a Reader must not outlive the object it was built on, which holds here
    // because each Reader lives only inside the function that received the object.
    const QJsonObject &m_object;
};

// An absent value is never accepted. The comparison is exact and case-sensitive, with no trimming,
// so " auto" is rejected.
bool isOneOf(const std::optional<QString> &text, std::initializer_list<QLatin1String> accepted)
{
    if (!text)
        return false;
    for (const QLatin1String &candidate : accepted) {
        if (*text == candidate)
            return true;
    }
    return false;
}

// Worked cases: policy "on" with no legacy keys gives "on"; policy "on" beside a legacy model that
// is not kWritingCleanupModel gives "off"; no policy and no legacy keys gives "auto"; no policy,
// the known model and enabled true gives "on", while enabled false or null gives "off".
QString reconciledCleanupPolicy(const Reader &in)
{
    const auto policy = json::toString(in.value(Keys::writing_cleanup_policy));
    const auto model = json::toString(in.value(Keys::writing_cleanup_model));
    const auto enabled = json::toBool(in.value(Keys::writing_cleanup_enabled));
    // An older file switched cleanup with these two keys; their presence alone, even
    // as null, marks it.
    const bool legacy = in.contains(Keys::writing_cleanup_enabled) || in.contains(Keys::writing_cleanup_model);
    // An absent model compares unequal, so a file holding only the enabled key counts as legacy
    // with an unknown model.
    const bool knownModel = model == QLatin1String(kWritingCleanupModel);

    if (isOneOf(policy, {QLatin1String("auto"), QLatin1String("on"), QLatin1String("off")}))
        return !legacy || knownModel ? *policy : kOff;
    if (!legacy)
        return kAuto;
    if (knownModel)
        return enabled == true ? kOn : kOff;
    return kOff;
}

// The transcription model, its backend, the preview and the writing cleanup.
void decodeModels(const Reader &in, const QuillmereAppConfig &d, QuillmereAppConfig &c)
{
    // The trimmed value is stored, so " tiny.en " decodes as "tiny.en"; a blank or missing name
    // takes the default model.
    const QString model = json::toString(in.value(Keys::whisper_model)).value_or(QString()).trimmed();
    if (model.isEmpty())
        c.whisper_model = d.whisper_model;
    else if (model == kLegacyWhisperModel)
        c.whisper_model = QStringLiteral("small.en-q5_1");
    else
        c.whisper_model = model;

    const auto backend = json::toString(in.value(Keys::whisper_backend_policy));
    // An unknown or missing backend becomes "performance" outright, not the machine default in
    // `d`.
    c.whisper_backend_policy = isOneOf(backend, {QLatin1String("performance"), QLatin1String("compact")})
                                   ? *backend
                                   : QStringLiteral("performance");

    in.read(Keys::preview_enabled, c.preview_enabled);
    in.read(Keys::preview_model, c.preview_model);
    in.read(Keys::context_injection_enabled, c.context_injection_enabled);

    // The enabled flag follows the reconciled policy; only "auto" keeps the default. The model is
    // always reset to the constant, whatever the file stored.
    c.writing_cleanup_policy = reconciledCleanupPolicy(in);
    if (c.writing_cleanup_policy == kOn)
        c.writing_cleanup_enabled = true;
    else if (c.writing_cleanup_policy == kOff)
        c.writing_cleanup_enabled = false;
    else
        c.writing_cleanup_enabled = d.writing_cleanup_enabled;
    c.writing_cleanup_model = QString::fromLatin1(kWritingCleanupModel);
}

void decodeThreads(const Reader &in, const QuillmereAppConfig &d, QuillmereAppConfig &c)
{
    // Threads: a count written without a policy was the user's own choice.
    const auto threads = json::toInteger(in.value(Keys::n_threads));
    const auto threadsPolicy = json::toString(in.value(Keys::n_threads_policy));
    QString threadPolicy;
    // Examples: n_threads 4 with no policy gives manual with 4 threads; policy "manual" with
    // n_threads 0 falls back to auto; policy "auto" with n_threads 8 keeps auto and the default
    // count.
    if (isOneOf(threadsPolicy, {QLatin1String("auto"), QLatin1String("manual")}))
        threadPolicy = *threadsPolicy;
    else
        threadPolicy = threads && *threads >= 1 ? kManual : kAuto;
    if (threadPolicy == kManual && (!threads || *threads <= 0))
        threadPolicy = kAuto;
    c.n_threads_policy = threadPolicy;
    c.n_threads = threadPolicy == kManual ? *threads : d.n_threads;
}

void decodeDisplays(const Reader &in, QuillmereAppConfig &c)
{
    // The default list is replaced only when the value is a string list. Blank entries are
    // dropped, so an empty list in the file clears every display.
    if (const auto ids = json::toStringList(in.value(Keys::active_display_ids))) {
        c.active_display_ids.clear();
        for (const QString &id : *ids) {
            const QString trimmed = id.trimmed();
            if (!trimmed.isEmpty())
                c.active_display_ids.append(trimmed);
        }
    }

    // Only zone counts of 4, 6 or 8 survive. Any other entry is dropped silently rather than
    // falling back to a default.
    if (const auto overrides = json::toIntegerMap(in.value(Keys::display_zone_overrides))) {
        c.display_zone_overrides.clear();
        // Keys in ascending order: of two that trim alike, the later one's entry wins.
        for (auto it = overrides->constBegin(); it != overrides->constEnd(); ++it) {
            const QString id = it.key().trimmed();
            const qint64 zones = it.value();
            if (!id.isEmpty() && (zones == 4 || zones == 6 || zones == 8))
                c.display_zone_overrides.insert(id, zones);
        }
    }
}

void decodeRetention(const Reader &in, const QuillmereAppConfig &d, QuillmereAppConfig &c)
{
    // Idle timeout: a value written without a policy was the user's own choice.
    const auto idle = json::toInteger(in.value(Keys::whisper_idle_timeout_seconds));
    const auto retention = json::toString(in.value(Keys::whisper_retention_policy));
    QString retentionPolicy;
    if (isOneOf(retention, {QLatin1String("auto"), QLatin1String("manual")}))
        retentionPolicy = *retention;
    else
        retentionPolicy = idle && *idle >= 0 ? kManual : kAuto;
    if (retentionPolicy == kManual && (!idle || *idle < 0))
        retentionPolicy = kAuto;
    c.whisper_retention_policy = retentionPolicy;
    if (retentionPolicy == kManual)
        c.whisper_idle_timeout_seconds = *idle == 0 || *idle >= 300 ? 300 : *idle;
    else
        c.whisper_idle_timeout_seconds = d.whisper_idle_timeout_seconds;
}

} // namespace

QuillmereAppConfig decodeAppConfig(const QJsonObject &object)
{
    // `c` begins as a full copy of the defaults, so every step below only overrides.
    const QuillmereAppConfig d = defaultConfig();
    QuillmereAppConfig c = d;
    const Reader in(object);

    in.read(Keys::enabled, c.enabled);
    decodeModels(in, d, c);

    in.read(Keys::gaze_mode, c.gaze_mode);
    in.read(Keys::mic_mode, c.mic_mode);

    const auto behavior = json::toString(in.value(Keys::on_demand_behavior));
    c.on_demand_behavior = isOneOf(behavior, {QLatin1String("hold_to_speak"), QLatin1String("tap_to_toggle")})
                               ? *behavior
                               : QStringLiteral("hold_to_speak");

    // The shortcuts are replaced as a whole, and only when decodeShortcutConfig accepts the value.
    if (auto shortcuts = decodeShortcutConfig(in.value(Keys::shortcuts)))
        c.shortcuts = std::move(*shortcuts);

    in.read(Keys::primary_mode, c.primary_mode);
    in.read(Keys::primary_toggle_hotkey, c.primary_toggle_hotkey);
    in.read(Keys::activation_toggle_hotkey, c.activation_toggle_hotkey);
    in.read(Keys::voice_send_enabled, c.voice_send_enabled);
    in.read(Keys::voice_send_phrase, c.voice_send_phrase);
    in.read(Keys::calibration_path, c.calibration_path);
    in.read(Keys::dwell_seconds, c.dwell_seconds);
    in.read(Keys::voter_window, c.voter_window);
    decodeThreads(in, d, c);

    in.read(Keys::camera_index, c.camera_index);
    in.read(Keys::camera_name, c.camera_name);
    in.read(Keys::active_zones, c.active_zones);
    decodeDisplays(in, c);

    in.read(Keys::microphone_name, c.microphone_name);
    in.read(Keys::analytics_enabled, c.analytics_enabled);
    decodeRetention(in, d, c);

    // The stored version is never lower than the current one: a missing or older value decodes as
    // kCurrentResidencyPolicyVersion.
    const qint64 version = json::toInteger(in.value(Keys::whisper_residency_policy_version)).value_or(0);
    c.whisper_residency_policy_version = std::max(version, kCurrentResidencyPolicyVersion);
    return c;
}

std::optional<QuillmereAppConfig> decodeAppConfig(const QByteArray &bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return decodeAppConfig(*object);
}

bool configFileNeedsNormalization(const QJsonObject &object)
{
    const Reader in(object);

    const auto model = json::toString(in.value(Keys::whisper_model));
    if (!model)
        return true;
    const QString trimmedModel = model->trimmed();
    // A name with surrounding spaces decodes fine, but the file is still rewritten so that it
    // holds the trimmed form.
    if (trimmedModel.isEmpty() || trimmedModel == kLegacyWhisperModel || trimmedModel != *model)
        return true;

    const auto version = json::toInteger(in.value(Keys::whisper_residency_policy_version));
    if (!version || *version < kCurrentResidencyPolicyVersion)
        return true;

    const auto idle = json::toInteger(in.value(Keys::whisper_idle_timeout_seconds));
    // An idle timeout of 0 decodes to 300, and this range check marks such a file for rewriting
    // too.
    if (!idle || *idle < 1 || *idle > 300)
        return true;

    if (!isOneOf(json::toString(in.value(Keys::whisper_retention_policy)),
                 {QLatin1String("auto"), QLatin1String("manual")}))
        return true;
    if (!isOneOf(json::toString(in.value(Keys::writing_cleanup_policy)),
                 {QLatin1String("auto"), QLatin1String("on"), QLatin1String("off")}))
        return true;
    if (!isOneOf(json::toString(in.value(Keys::n_threads_policy)), {QLatin1String("auto"), QLatin1String("manual")}))
        return true;
    if (!isOneOf(json::toString(in.value(Keys::whisper_backend_policy)),
                 {QLatin1String("performance"), QLatin1String("compact")}))
        return true;
    return false;
}

ConfigLoadResult loadConfig(const std::optional<QByteArray> &bytes)
{
    // Without a file the defaults come back with shouldPersist set, so the caller creates the
    // file. Unparseable bytes also give the defaults, but with shouldPersist false, so the broken
    // file is not overwritten.
    if (!bytes)
        return {defaultConfig(), true};
    // One parse serves both the decoding and the normalisation check.
    const auto object = json::parseObject(*bytes);
    if (!object)
        return {defaultConfig(), false};
    return {decodeAppConfig(*object), configFileNeedsNormalization(*object)};
}

} // namespace quillmere
