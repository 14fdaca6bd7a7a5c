#pragma once

#include <QString>

namespace quillmere {

// What the titlebar's update capsule shows for the updater's status string: visible
// only while an update is in hand, enabled only while one is merely available.
struct TitlebarUpdateButtonInputs {
    bool isVisible = false;
    QString label;
    bool isEnabled = true;

    bool operator==(const TitlebarUpdateButtonInputs &) const = default;
};

TitlebarUpdateButtonInputs titlebarUpdateButtonInputs(const QString &status);

} // namespace quillmere
