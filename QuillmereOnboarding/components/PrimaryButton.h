#pragma once

#include "components/StyledButton.h"

namespace quillmere {

// A plain button with the primary label: a filled light rounded rectangle 32 pt tall,
// as wide as its content plus the horizontal padding on each side. Disabling it swaps
// to the grey pair at once.
class PrimaryButton : public StyledButton
{
    Q_OBJECT

public:
    PrimaryButton(const QString &text, qreal horizontalPadding, QWidget *parent = nullptr);

    void setHorizontalPadding(qreal padding);
    // Keeps the enabled colours while disabled, for a button whose label is specified
    // to look the same whether or not it can be pressed.
    void setAlwaysEnabledLook(bool always);

    QColor foregroundColor() const;
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool looksEnabled() const { return isEnabled() || m_alwaysEnabledLook; }

    qreal m_padding;
    bool m_alwaysEnabledLook = false;
};

} // namespace quillmere
