#pragma once

#include "components/ClickableSurface.h"

#include <QString>

namespace quillmere {

// The shared 24 by 24 look of the audio, copy and report buttons, and the plainer look of
// the "More options" button.
class TranscriptRowIconButton : public ClickableSurface
{
public:
    enum class Look { action, more };
    static constexpr int kSide = 24;

    TranscriptRowIconButton(Look look, QWidget *parent);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol, bool active);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QString m_symbol;
    bool m_active = false;
};

} // namespace quillmere
