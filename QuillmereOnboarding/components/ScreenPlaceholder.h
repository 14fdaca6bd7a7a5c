#pragma once

#include <QString>

class QWidget;

namespace quillmere {

// Lays out a screen that shows only its centred title, in the section-title style.
void fillWithPlaceholderTitle(QWidget *screen, const QString &title);

} // namespace quillmere
