#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quillmere {

// The settings window's pages; the raw value is also used by "--page" and by the
// settings route file.
enum class SettingsPage { home, devices, transcripts, vocabulary, shortcuts, models, about };

// One row of the page table: everything the routing state and the sidebar need to know
// of a page. The settings window pairs each page with the view that shows it.
struct SettingsPageInfo {
    SettingsPage page;
    QString rawValue;
    QString title;
    QString symbolName;
    qreal iconSize;
};

// Every page in sidebar order.
const QList<SettingsPageInfo> &settingsPageTable();
const SettingsPageInfo &settingsPageInfo(SettingsPage page);

const QList<SettingsPage> &allSettingsPages();
QString settingsPageRawValue(SettingsPage page);
// Exact, case-sensitive match with a raw value; nothing for any other text.
std::optional<SettingsPage> settingsPageFromRawValue(const QString &rawValue);

} // namespace quillmere
