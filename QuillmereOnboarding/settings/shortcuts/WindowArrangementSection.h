#pragma once

#include "runtime_files/QuillmereShortcutConfig.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

namespace quillmere {

class ShortcutDisclosureContent;
class ShortcutDisclosureRow;
class ShortcutRecorderRows;
class WindowArrangementGroup;

// The "Window arrangement" section: its row, with how many actions are set, opens an
// introduction, one card per group of actions and a note. The groups are made when the
// section first opens; "common" is expanded at first.
class WindowArrangementSection : public QWidget
{
    Q_OBJECT

public:
    explicit WindowArrangementSection(ShortcutRecorderRows &rows, QWidget *parent = nullptr);

    ShortcutDisclosureRow *disclosureRow() const { return m_row; }
    ShortcutDisclosureContent *content() const { return m_content; }
    bool isOpen() const { return m_open; }
    void toggle();
    QSet<QString> expandedGroups() const { return m_expandedGroups; }
    void toggleGroup(const QString &groupID);

    // A group's row and content, or null; the groups are made first when they are not yet.
    ShortcutDisclosureRow *groupRow(const QString &groupID) const;
    ShortcutDisclosureContent *groupContent(const QString &groupID) const;
    // Makes the groups and every group's actions (their rows then exist while hidden).
    void buildAll();
    void showCounts(const QuillmereShortcutConfig &shortcuts);

signals:
    // Rows or groups were made as a part first opened; they show nothing yet.
    void rowsBuilt();

private:
    QWidget *buildGroups(ShortcutRecorderRows &rows);
    WindowArrangementGroup *group(const QString &groupID) const;

    bool m_open = false;
    QSet<QString> m_expandedGroups{QStringLiteral("common")};
    ShortcutDisclosureRow *m_row = nullptr;
    ShortcutDisclosureContent *m_content = nullptr;
    QHash<QString, WindowArrangementGroup *> m_groups;
};

} // namespace quillmere
