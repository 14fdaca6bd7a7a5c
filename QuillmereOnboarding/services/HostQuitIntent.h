#pragma once

#include <QDateTime>
#include <QString>

// The file a quitting settings helper leaves for the runtime host.
namespace quillmere {

// The shared runtime folder plus "quillmere_host_quit_intent.json", fixed on first use.
const QString &hostQuitIntentURL();

// The compact JSON written for a quit at `requestedAt`; "runtime_bundle_id" is left out
// when the identifier is empty.
QByteArray hostQuitIntentJSON(const QString &bundleIdentifier, qint64 pid, const QDateTime &requestedAt);

// Writes the intent atomically, creating the folder. Logs and returns false on failure.
bool persistHostQuitIntent(const QString &bundleIdentifier, qint64 pid, const QString &path);
// Deletes the intent; a missing file is not an error.
void removeHostQuitIntent(const QString &path);

} // namespace quillmere
