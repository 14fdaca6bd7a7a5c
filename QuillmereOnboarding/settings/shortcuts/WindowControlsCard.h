#pragma once

#include <QWidget>

namespace quillmere {

class ShortcutRecorderRows;

// What the "Window controls" card holds: the window-control toggles over hold to lock
// the window. The page puts it on the card surface.
class WindowControlsCard : public QWidget
{
    Q_OBJECT

public:
    explicit WindowControlsCard(ShortcutRecorderRows &rows, QWidget *parent = nullptr);
};

} // namespace quillmere
