/*
 * Assembles the shortcuts settings page as one column without spacing: the Speaking and Window
 * controls cards, then the zone-layout and window-arrangement sections, with a stretch underneath.
 * Every section shares one ShortcutRecorderRows bound to a model created here, so refresh can push
 * the current configuration and messages into every built row and update the section counts. The
 * open, toggle and lookup methods pass through to the two disclosure sections.
 */
#include "settings/shortcuts/ShortcutsPageView.h"

#include "components/SectionHeaderView.h"
#include "components/SettingsCardSurface.h"
#include "runtime_files/ConfigManager.h"
#include "settings/shortcuts/SpeakingShortcutsCard.h"
#include "settings/shortcuts/WindowArrangementSection.h"
#include "settings/shortcuts/WindowControlsCard.h"
#include "settings/shortcuts/ZoneLayoutsSection.h"

#include <QBoxLayout>

namespace quillmere {

ShortcutsPageView::ShortcutsPageView(const AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_manager(context.configManager)
    , m_model(new ShortcutsPageModel(*context.configManager, this))
    , m_rows(m_model)
{
    QVBoxLayout *page = shortcutspage::stackWithoutSpacing(this);
    page->addWidget(new SectionHeaderView(QStringLiteral("Speaking")));
    page->addSpacing(kCompactSectionHeaderGap);
    page->addWidget(settingsCardSurface(new SpeakingShortcutsCard(m_rows)));
    page->addSpacing(kCompactSectionGap);
    page->addWidget(new SectionHeaderView(QStringLiteral("Window controls")));
    page->addSpacing(kCompactSectionHeaderGap);
    page->addWidget(settingsCardSurface(new WindowControlsCard(m_rows)));
    page->addSpacing(kCompactSectionGap);
    m_zoneLayouts = new ZoneLayoutsSection(m_rows);
    page->addWidget(m_zoneLayouts);
    // 8 px between the two disclosure sections, half of kCompactSectionGap's 16.
    page->addSpacing(8);
    m_windowArrangement = new WindowArrangementSection(m_rows);
    page->addWidget(m_windowArrangement);
    // Keeps the sections at the top when the page is taller than its content.
    page->addStretch(1);

    // Rows made as a section first opens show the configuration at once.
    connect(m_zoneLayouts, &ZoneLayoutsSection::rowsBuilt, this, &ShortcutsPageView::refresh);
    connect(m_windowArrangement, &WindowArrangementSection::rowsBuilt, this, &ShortcutsPageView::refresh);
    // Configuration changes and message changes both lead to refresh, which passes on only what
    // differs.
    connect(m_manager, &ConfigManager::configChanged, this, &ShortcutsPageView::refresh);
    connect(m_model, &ShortcutsPageModel::errorsChanged, this, &ShortcutsPageView::refresh);
    // Fills the rows built so far; rows in sections that are still closed are filled when those
    // sections signal rowsBuilt.
    refresh();
}

bool ShortcutsPageView::showsAdvancedShortcuts() const
{
    return m_zoneLayouts->isOpen();
}

bool ShortcutsPageView::showsWindowArrangementShortcuts() const
{
    return m_windowArrangement->isOpen();
}

QSet<QString> ShortcutsPageView::expandedArrangementGroups() const
{
    return m_windowArrangement->expandedGroups();
}

void ShortcutsPageView::toggleAdvancedShortcuts()
{
    m_zoneLayouts->toggle();
}

void ShortcutsPageView::toggleWindowArrangementShortcuts()
{
    m_windowArrangement->toggle();
}

void ShortcutsPageView::toggleArrangementGroup(const QString &groupID)
{
    m_windowArrangement->toggleGroup(groupID);
}

HotkeyRecorderView *ShortcutsPageView::recorderRow(const QString &fieldID) const
{
    // For a field id that is not held yet, both closed sections are built (the zone content and
    // every arrangement group) and the lookup is tried again; an id that neither build adds stays
    // null.
    if (!m_rows.contains(fieldID)) {
        m_zoneLayouts->content()->ensureContent();
        m_windowArrangement->buildAll();
    }
    return m_rows.view(fieldID);
}

ShortcutDisclosureRow *ShortcutsPageView::zoneLayoutsRow() const
{
    return m_zoneLayouts->disclosureRow();
}

ShortcutDisclosureRow *ShortcutsPageView::windowArrangementRow() const
{
    return m_windowArrangement->disclosureRow();
}

ShortcutDisclosureRow *ShortcutsPageView::arrangementGroupRow(const QString &groupID) const
{
    return m_windowArrangement->groupRow(groupID);
}

ShortcutDisclosureContent *ShortcutsPageView::advancedContent() const
{
    return m_zoneLayouts->content();
}

ShortcutDisclosureContent *ShortcutsPageView::windowArrangementContent() const
{
    return m_windowArrangement->content();
}

ShortcutDisclosureContent *ShortcutsPageView::arrangementGroupContent(const QString &groupID) const
{
    return m_windowArrangement->groupContent(groupID);
}

void ShortcutsPageView::refresh()
{
    // Read anew on each call, so the page shows the configuration as it is now, whoever changed
    // it.
    const QuillmereShortcutConfig &shortcuts = m_manager->config().shortcuts;
    m_rows.refresh(shortcuts);
    m_zoneLayouts->showCount(shortcuts);
    m_windowArrangement->showCounts(shortcuts);
}

} // namespace quillmere
