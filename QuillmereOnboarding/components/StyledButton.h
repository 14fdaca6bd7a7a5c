#pragma once

#include "components/ClickableSurface.h"

namespace quillmere {

// A plain button that draws one of the shared label styles: no system chrome, a
// hover and a pressed look, clicks from the mouse, Space, Return and Enter.
class StyledButton : public ClickableSurface
{
    Q_OBJECT

public:
    explicit StyledButton(const QString &text, QWidget *parent = nullptr);

    // The label is shown verbatim: an "&" is a character, not a keyboard mnemonic, so
    // it is kept here rather than in QAbstractButton::text(). It is also the
    // accessible name.
    QString label() const { return m_label; }
    void setLabel(const QString &label);

private:
    QString m_label;
};

} // namespace quillmere
