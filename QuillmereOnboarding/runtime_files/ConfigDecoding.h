#pragma once

#include "runtime_files/QuillmereAppConfig.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

// Reading "quillmere_config.json" back: tolerant of every value, carrying settings of
// earlier versions over into the current keys, and telling when the file should be
// rewritten in normalised form. The machine's defaults come from
// platform::SystemValues::system().
namespace quillmere {

struct ConfigLoadResult {
    QuillmereAppConfig config;
    // True when the caller must write the configuration back to the file.
    bool shouldPersist = false;

    friend bool operator==(const ConfigLoadResult &, const ConfigLoadResult &) = default;
};

// Each key falls back to the machine's default on its own when missing, null or of the
// wrong type; values outside their lists are replaced. Never fails.
QuillmereAppConfig decodeAppConfig(const QJsonObject &object);
// Fails only when the bytes are not JSON or the top level is not an object.
std::optional<QuillmereAppConfig> decodeAppConfig(const QByteArray &bytes);

// `bytes` absent: no file. Never fails: unreadable bytes give the defaults.
ConfigLoadResult loadConfig(const std::optional<QByteArray> &bytes);

// True when the file misses, or holds in an old or invalid form, one of the seven keys
// whose stored form matters to the runtime (model, residency version, idle timeout and
// the four policies).
bool configFileNeedsNormalization(const QJsonObject &object);

} // namespace quillmere
