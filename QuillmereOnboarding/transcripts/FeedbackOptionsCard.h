#pragma once

#include "components/SettingsCardSurface.h"

namespace quillmere {

class SettingsSwitch;

// What goes with the report: the app and window context, and the audio clip when there
// is one to attach.
class FeedbackOptionsCard : public SettingsCardSurface
{
    Q_OBJECT

public:
    FeedbackOptionsCard(bool includeAudio, bool clipAvailable, QWidget *parent = nullptr);

    bool includesContext() const;
    bool includesAudio() const;

signals:
    // Either switch was flipped.
    void optionsChanged();

private:
    SettingsSwitch *m_includeContext = nullptr;
    SettingsSwitch *m_includeAudio = nullptr;
};

} // namespace quillmere
