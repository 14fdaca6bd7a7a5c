#pragma once

#include <QWidget>

namespace quillmere {

class ShortcutRecorderRows;

// What the "Speaking" card holds: hold to speak over tap to start or stop. The page puts
// it on the card surface.
class SpeakingShortcutsCard : public QWidget
{
    Q_OBJECT

public:
    explicit SpeakingShortcutsCard(ShortcutRecorderRows &rows, QWidget *parent = nullptr);
};

} // namespace quillmere
