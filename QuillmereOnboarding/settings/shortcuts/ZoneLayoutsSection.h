#pragma once

#include "runtime_files/QuillmereShortcutConfig.h"

#include <QWidget>

namespace quillmere {

class ShortcutDisclosureContent;
class ShortcutDisclosureRow;
class ShortcutRecorderRows;

// The "Advanced" section: the "Zone layouts" row, which opens the rows that switch
// between 4, 6 and 8 zones, with how many of them are set. Closed at first.
class ZoneLayoutsSection : public QWidget
{
    Q_OBJECT

public:
    explicit ZoneLayoutsSection(ShortcutRecorderRows &rows, QWidget *parent = nullptr);

    ShortcutDisclosureRow *disclosureRow() const { return m_row; }
    ShortcutDisclosureContent *content() const { return m_content; }
    bool isOpen() const { return m_open; }
    void toggle();
    void showCount(const QuillmereShortcutConfig &shortcuts);

signals:
    // The rows were made as the section first opened; they show nothing yet.
    void rowsBuilt();

private:
    QWidget *buildRows(ShortcutRecorderRows &rows);

    bool m_open = false;
    ShortcutDisclosureRow *m_row = nullptr;
    ShortcutDisclosureContent *m_content = nullptr;
};

} // namespace quillmere
