/*
 * Maps update statuses to and from the runtime's raw strings and the about page's titles through
 * one table, sorts statuses into busy and in-hand sets, and decodes the state file into
 * UpdateBridgeState. Decoding turns the bytes into a JSON object, then reads each key on its own,
 * so a bad key leaves only its own field at the default.
 */
#include "services/UpdateBridgeState.h"

#include "runtime_files/JsonValues.h"

#include <array>

namespace quillmere {
namespace {

struct StatusRow {
    UpdateBridgeStatus status;
    const char *rawValue;
    const char *title;
};

// Rows sit in enumerator order because rowFor indexes the table by the enumerator's integer value;
// reordering either the enum or the table would pair a status with another status's strings.
constexpr std::array<StatusRow, 8> kStatusTable{{
    {UpdateBridgeStatus::idle, "idle", "Check for updates"},
    {UpdateBridgeStatus::checking, "checking", "Checking for updates"},
    {UpdateBridgeStatus::available, "available", "Update available"},
    {UpdateBridgeStatus::downloading, "downloading", "Downloading update"},
    {UpdateBridgeStatus::readyToInstall, "ready_to_install", "Ready to install"},
    {UpdateBridgeStatus::installing, "installing", "Installing update"},
    {UpdateBridgeStatus::upToDate, "up_to_date", "You're up to date"},
    {UpdateBridgeStatus::error, "error", "Update unavailable"},
}};

const StatusRow &rowFor(UpdateBridgeStatus status)
{
    // std::array::at throws std::out_of_range for an index above 7, such as a status cast from an
    // out-of-range integer.
    return kStatusTable.at(static_cast<size_t>(status));
}

} // namespace

QString updateBridgeStatusRawValue(UpdateBridgeStatus status)
{
    return QString::fromLatin1(rowFor(status).rawValue);
}

QString updateBridgeStatusTitle(UpdateBridgeStatus status)
{
    return QString::fromUtf8(rowFor(status).title);
}

std::optional<UpdateBridgeStatus> updateBridgeStatusFromRawValue(const QString &rawValue)
{
    for (const StatusRow &row : kStatusTable) {
        // Raw values compare as Latin-1 text, so "ready_to_install" matches while "readyToInstall"
        // does not.
        if (rawValue == QLatin1String(row.rawValue))
            return row.status;
    }
    return std::nullopt;
}

bool isBusyUpdateStatus(UpdateBridgeStatus status)
{
    // idle, available, upToDate and error are not busy; readyToInstall counts as busy even though
    // nothing is moving.
    switch (status) {
    case UpdateBridgeStatus::checking:
    case UpdateBridgeStatus::downloading:
    case UpdateBridgeStatus::readyToInstall:
    case UpdateBridgeStatus::installing:
        return true;
    default:
        return false;
    }
}

bool isUpdateInHandStatus(UpdateBridgeStatus status)
{
    switch (status) {
    case UpdateBridgeStatus::available:
    case UpdateBridgeStatus::downloading:
    case UpdateBridgeStatus::readyToInstall:
    case UpdateBridgeStatus::installing:
        return true;
    default:
        return false;
    }
}

UpdateBridgeState UpdateBridgeState::decode(const QJsonObject &object)
{
    UpdateBridgeState state;
    // The two helpers write a field only when its key holds the matching JSON type, so a missing
    // key, or a number under "current_version", leaves that field's default in place.
    const auto string = [&](const char *key, QString &field) {
        if (const auto value = json::toString(object.value(QLatin1String(key))))
            field = *value;
    };
    const auto boolean = [&](const char *key, bool &field) {
        if (const auto value = json::toBool(object.value(QLatin1String(key))))
            field = *value;
    };

    if (const auto raw = json::toString(object.value(QLatin1String("status"))))
        state.status = updateBridgeStatusFromRawValue(*raw).value_or(UpdateBridgeStatus::idle);
    string("current_version", state.current_version);
    string("available_version", state.available_version);
    if (const auto notes = json::toStringList(object.value(QLatin1String("notes"))))
        state.notes = *notes;
    // Assigned straight from the conversion's result rather than only on success, unlike the other
    // fields.
    state.progress = json::toDouble(object.value(QLatin1String("progress")));
    string("last_checked_at", state.last_checked_at);
    string("error_message", state.error_message);
    string("cta_kind", state.cta_kind);
    boolean("can_check_for_updates", state.can_check_for_updates);
    boolean("automatic_updates_enabled", state.automatic_updates_enabled);
    boolean("automatic_updates_available", state.automatic_updates_available);
    string("updated_at", state.updated_at);
    return state;
}

UpdateBridgeState UpdateBridgeState::fromFileBytes(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return {};
    const auto object = json::parseObject(*bytes);
    // When parseObject yields nothing, the same default state is returned as for missing bytes.
    return object ? decode(*object) : UpdateBridgeState();
}

} // namespace quillmere
