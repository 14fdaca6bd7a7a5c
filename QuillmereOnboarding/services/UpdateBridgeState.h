#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What the runtime says of its updates in "quillmere_update_state.json". The application
// never updates itself: it mirrors this file and asks the runtime to act.
namespace quillmere {

enum class UpdateBridgeStatus { idle, checking, available, downloading, readyToInstall, installing, upToDate, error };

QString updateBridgeStatusRawValue(UpdateBridgeStatus status);
// The text the about page shows for the status ("Check for updates", ...).
QString updateBridgeStatusTitle(UpdateBridgeStatus status);
// Exact, case-sensitive match with a raw value; nothing for any other text.
std::optional<UpdateBridgeStatus> updateBridgeStatusFromRawValue(const QString &rawValue);

// checking, downloading, readyToInstall, installing.
bool isBusyUpdateStatus(UpdateBridgeStatus status);
// available, downloading, readyToInstall, installing.
bool isUpdateInHandStatus(UpdateBridgeStatus status);

// The decoded state file. Each key is read by itself: a missing or wrong-typed key
// takes its default and costs nothing else.
struct UpdateBridgeState {
    UpdateBridgeStatus status = UpdateBridgeStatus::idle;
    QString current_version;
    QString available_version;
    QStringList notes;
    std::optional<double> progress;
    QString last_checked_at;
    QString error_message;
    QString cta_kind = QStringLiteral("check");
    bool can_check_for_updates = true;
    bool automatic_updates_enabled = true;
    bool automatic_updates_available = false;
    QString updated_at;

    bool operator==(const UpdateBridgeState &) const = default;

    static UpdateBridgeState decode(const QJsonObject &object);
    // The default state for bytes that are missing, not JSON or not a JSON object.
    static UpdateBridgeState fromFileBytes(const std::optional<QByteArray> &bytes);
};

} // namespace quillmere
