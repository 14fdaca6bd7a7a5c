#pragma once

#include <QWidget>

namespace quillmere {

// A pill at the bottom centre telling the user that Esc cancels (the window handles the key).
class EscapeHintLayer : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kBottomInset = 28;

    explicit EscapeHintLayer(QWidget *parent = nullptr);

    static QString text();
    // The pill's rectangle on a screen of `size`.
    static QRectF pillRect(const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillmere
