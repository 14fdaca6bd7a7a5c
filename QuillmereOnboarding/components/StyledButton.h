#pragma once

#include "components/ButtonStyles.h"

#include <QAbstractButton>

namespace quillmere {

// A plain button that draws one of the shared label styles: no system chrome, a
// hover and a pressed look, clicks from the mouse, Space, Return and Enter.
class StyledButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit StyledButton(const QString &text, QWidget *parent = nullptr);

    // The label is shown verbatim: an "&" is a character, not a keyboard mnemonic, so
    // it is kept here rather than in QAbstractButton::text(). It is also the
    // accessible name.
    QString label() const { return m_label; }
    void setLabel(const QString &label);

    // The pointer is over an enabled button.
    bool isHovered() const { return m_hovered && isEnabled(); }

protected:
    buttonstyles::Interaction interaction() const;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_label;
    bool m_hovered = false;
};

} // namespace quillmere
