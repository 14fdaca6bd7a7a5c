#pragma once

#include "components/StyledButton.h"

namespace quillmere {

// A plain button with the outlined label: transparent, a 1 pt controlBorder outline,
// 30 pt tall, 14 pt of padding each side. Its text stays textPrimary when disabled;
// the caller decides what a disabled outlined button means.
class OutlinedButton : public StyledButton
{
    Q_OBJECT

public:
    explicit OutlinedButton(const QString &text, QWidget *parent = nullptr);
    OutlinedButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);

    // textPrimary, enabled or not.
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillmere
