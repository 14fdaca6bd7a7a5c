#pragma once

#include "components/HotkeyRecorderView.h"
#include "services/AppContext.h"
#include "settings/shortcuts/ShortcutDisclosureContent.h"
#include "settings/shortcuts/ShortcutDisclosureRow.h"
#include "settings/shortcuts/ShortcutRecorderRows.h"
#include "settings/shortcuts/ShortcutsPageModel.h"

#include <QSet>
#include <QString>
#include <QWidget>

namespace quillmere {

class ConfigManager;
class WindowArrangementSection;
class ZoneLayoutsSection;

// The "Shortcuts" settings page: every shortcut of the configuration as a recorder row,
// in the Speaking, Window controls, Advanced and Window arrangement sections. Recording
// and resetting go through ShortcutsPageModel; the page redraws from the configuration
// on each change, so it follows edits made anywhere, the runtime's included.
class ShortcutsPageView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactSectionHeaderGap = shortcutspage::kSectionHeaderGap;
    static constexpr int kCompactSectionGap = shortcutspage::kSectionGap;
    static constexpr int kTrailingAreaWidth = shortcutspage::kTrailingAreaWidth;

    // Uses the context's configuration manager.
    explicit ShortcutsPageView(const AppContext &context, QWidget *parent = nullptr);

    ShortcutsPageModel *model() const { return m_model; }
    bool showsAdvancedShortcuts() const;
    bool showsWindowArrangementShortcuts() const;
    QSet<QString> expandedArrangementGroups() const;

    void toggleAdvancedShortcuts();
    void toggleWindowArrangementShortcuts();
    void toggleArrangementGroup(const QString &groupID);

    // The recorder row of a field id (see ShortcutsPageModel), or null. Builds the closed
    // sections first when the row is not built yet.
    HotkeyRecorderView *recorderRow(const QString &fieldID) const;
    ShortcutDisclosureRow *zoneLayoutsRow() const;
    ShortcutDisclosureRow *windowArrangementRow() const;
    ShortcutDisclosureRow *arrangementGroupRow(const QString &groupID) const;
    ShortcutDisclosureContent *advancedContent() const;
    ShortcutDisclosureContent *windowArrangementContent() const;
    ShortcutDisclosureContent *arrangementGroupContent(const QString &groupID) const;

private:
    void refresh();

    ConfigManager *m_manager;
    ShortcutsPageModel *m_model;
    ShortcutRecorderRows m_rows;
    ZoneLayoutsSection *m_zoneLayouts = nullptr;
    WindowArrangementSection *m_windowArrangement = nullptr;
};

} // namespace quillmere
