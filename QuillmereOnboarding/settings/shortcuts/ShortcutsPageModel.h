#pragma once

#include "runtime_files/QuillmereShortcutConfig.h"
#include "runtime_files/WindowArrangementAction.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace quillmere {

class ConfigManager;

// What a recorder row delivers: a hold or a toggle shortcut.
using ShortcutValue = std::variant<QuillmereHoldShortcut, QuillmereToggleShortcut>;

// One toggle row of the shortcuts page: its field id, the configuration field it
// edits, its title and the line under it.
struct ToggleShortcutRowDefinition {
    QString fieldID;
    QuillmereToggleShortcut QuillmereShortcutConfig::*keyPath = nullptr;
    QString label;
    QString description;
};

// Toggle activation, toggle mode.
QList<ToggleShortcutRowDefinition> windowControlShortcutRows();
// Switch to 4, 6 and 8 zones.
QList<ToggleShortcutRowDefinition> zoneLayoutShortcutRows();

// A key with at least one modifier.
bool isSetToggleShortcut(const QuillmereToggleShortcut &shortcut);
// How many zone rows and window-arrangement actions have a set shortcut; entries under
// ids outside the catalogue do not count.
int zoneLayoutSetCount(const QuillmereShortcutConfig &shortcuts);
int windowArrangementSetCount(const QuillmereShortcutConfig &shortcuts);

// One group of window-arrangement actions on the shortcuts page.
struct WindowArrangementShortcutGroup {
    QString id;
    QString title;
    QString description;
    QList<WindowArrangementAction> actions;
};

// Halves & window size, monitors, then the 4-, 6- and 8-zone positions.
QList<WindowArrangementShortcutGroup> windowArrangementShortcutGroups();
// How many of the group's actions have a set shortcut.
int windowArrangementGroupSetCount(const WindowArrangementShortcutGroup &group,
                                   const QuillmereShortcutConfig &shortcuts);

// "Already used by Hold to Speak." and the like, for a hold shortcut recorded for the
// row `fieldID`; the lock window takes part only while it is enabled.
std::optional<QString> holdShortcutConflictMessage(const QuillmereHoldShortcut &shortcut, const QString &fieldID,
                                                   const QuillmereShortcutConfig &shortcuts);

// The record, reset and clear actions of the shortcuts page and the message each row
// shows. An action either changes the configuration and calls updateConfig exactly
// once, or changes nothing and leaves its message under the row's field id.
class ShortcutsPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QMap<QString, QString> errors READ errors NOTIFY errorsChanged)

public:
    static constexpr const char *kOnDemandHoldFieldID = "on_demand_hold";
    static constexpr const char *kOnDemandToggleFieldID = "on_demand_toggle";
    static constexpr const char *kLockWindowFieldID = "lock_window";

    explicit ShortcutsPageModel(ConfigManager &manager, QObject *parent = nullptr);

    const QMap<QString, QString> &errors() const { return m_errors; }
    std::optional<QString> error(const QString &fieldID) const;
    static QString windowArrangementFieldID(const WindowArrangementAction &action);

    // Hands a recorded value to the row `fieldID`; a value of the other kind, or an
    // unknown field, changes nothing.
    void record(const QString &fieldID, const ShortcutValue &value);

    void recordOnDemandHold(const QuillmereHoldShortcut &shortcut);
    void resetOnDemandHold();
    void recordOnDemandToggle(const QuillmereToggleShortcut &shortcut);
    void resetOnDemandToggle();
    void recordLockWindow(const QuillmereHoldShortcut &shortcut);
    void resetLockWindow();
    void recordToggleRow(const QuillmereToggleShortcut &shortcut, const ToggleShortcutRowDefinition &row);
    void clearToggleRow(const ToggleShortcutRowDefinition &row);
    void recordWindowArrangement(const QuillmereToggleShortcut &shortcut, const WindowArrangementAction &action);
    void clearWindowArrangement(const WindowArrangementAction &action);

    // Writes one toggle field and calls updateConfig once.
    void saveToggleShortcut(const QuillmereToggleShortcut &shortcut,
                            QuillmereToggleShortcut QuillmereShortcutConfig::*keyPath);

signals:
    void errorsChanged();

private:
    const QuillmereShortcutConfig &shortcuts() const;
    void setError(const QString &fieldID, const std::optional<QString> &message);
    // Checks a toggle for `fieldID`; false (and the message shown) on a conflict.
    bool acceptToggle(const QuillmereToggleShortcut &shortcut, const QString &fieldID);
    bool acceptHold(const QuillmereHoldShortcut &shortcut, const QString &fieldID);
    void editShortcuts(const std::function<void(QuillmereShortcutConfig &)> &change);

    ConfigManager &m_manager;
    QMap<QString, QString> m_errors;
};

} // namespace quillmere
