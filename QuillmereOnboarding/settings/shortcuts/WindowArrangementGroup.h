#pragma once

#include "settings/shortcuts/ShortcutsPageModel.h"

#include <QWidget>

namespace quillmere {

class ShortcutDisclosureContent;
class ShortcutDisclosureRow;
class ShortcutRecorderRows;

// One group of window-arrangement actions: its row, with how many of them are set, over
// each action's preview and recorder row, shown while the group is expanded. The
// section puts it on a card surface.
class WindowArrangementGroup : public QWidget
{
    Q_OBJECT

public:
    WindowArrangementGroup(const WindowArrangementShortcutGroup &group, ShortcutRecorderRows &rows,
                           QWidget *parent = nullptr);

    ShortcutDisclosureRow *disclosureRow() const { return m_row; }
    ShortcutDisclosureContent *content() const { return m_content; }
    void setExpanded(bool expanded);
    void showCount(const QuillmereShortcutConfig &shortcuts);

signals:
    // The actions' rows were made as the group first opened; they show nothing yet.
    void rowsBuilt();

private:
    QWidget *buildActions(ShortcutRecorderRows &rows);

    WindowArrangementShortcutGroup m_group;
    ShortcutDisclosureRow *m_row = nullptr;
    ShortcutDisclosureContent *m_content = nullptr;
};

} // namespace quillmere
