/*
 * Keeps one static table of the settings pages and derives every lookup from it: an enumerator
 * indexes its row directly, the page list is read off the table once, and a raw value is found by
 * scanning the rows. A new page therefore needs an enumerator and a row in the same position, or
 * the lookups by enumerator return the wrong row.
 */
#include "services/SettingsPages.h"

namespace quillmere {

const QList<SettingsPageInfo> &settingsPageTable()
{
    // The devices symbol draws two screens and reads heavier, hence its smaller size.
    static const QList<SettingsPageInfo> table{
        {SettingsPage::home, QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("house"), 18},
        {SettingsPage::devices, QStringLiteral("devices"), QStringLiteral("Monitors & Zones"),
         QStringLiteral("display.2"), 15},
        {SettingsPage::transcripts, QStringLiteral("transcripts"), QStringLiteral("Transcripts"),
         QStringLiteral("text.quote"), 18},
        {SettingsPage::vocabulary, QStringLiteral("vocabulary"), QStringLiteral("Vocabulary"),
         QStringLiteral("character.book.closed"), 18},
        {SettingsPage::shortcuts, QStringLiteral("shortcuts"), QStringLiteral("Shortcuts"), QStringLiteral("keyboard"),
         18},
        {SettingsPage::models, QStringLiteral("models"), QStringLiteral("Models"), QStringLiteral("cpu"), 18},
        {SettingsPage::about, QStringLiteral("about"), QStringLiteral("Help & Updates"),
         QStringLiteral("info.circle.fill"), 18},
    };
    return table;
}

const SettingsPageInfo &settingsPageInfo(SettingsPage page)
{
    // The table lists the enumerators in order.
    return settingsPageTable().at(static_cast<int>(page));
}

const QList<SettingsPage> &allSettingsPages()
{
    // Built once on first use from the table, so the list keeps sidebar order and later calls
    // return the same list without rebuilding it.
    static const QList<SettingsPage> pages = [] {
        QList<SettingsPage> list;
        for (const SettingsPageInfo &info : settingsPageTable())
            list << info.page;
        return list;
    }();
    return pages;
}

QString settingsPageRawValue(SettingsPage page)
{
    return settingsPageInfo(page).rawValue;
}

std::optional<SettingsPage> settingsPageFromRawValue(const QString &rawValue)
{
    // A linear scan over seven rows; "devices" yields SettingsPage::devices, while "Devices" or "
    // devices" match no row.
    for (const SettingsPageInfo &info : settingsPageTable()) {
        if (info.rawValue == rawValue)
            return info.page;
    }
    return std::nullopt;
}

} // namespace quillmere
