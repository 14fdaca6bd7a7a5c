#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace quillmere {

// A small hint that shows above a view while the pointer rests on it: its top-trailing
// corner sits 34 pt above the view's top-trailing corner. It fades and scales in over
// 0.12 s. An empty text shows nothing. The hint is an overlay in the view's window, so
// it may stand outside the view's own bounds.
class HoverHintModifier : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 120;
    static constexpr qreal kRaise = 34;

    HoverHintModifier(QWidget *target, const QString &text);

    // Shows the hint as the pointer would, for a view pressed from the keyboard: until
    // the view loses the focus, or the pointer leaves it.
    void reveal();

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isHovered() const { return m_hovered; }
    QWidget *target() const { return m_target; }
    // 0 hidden, 1 fully shown.
    qreal progress() const { return m_progress; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovered(bool hovered);
    void place();

    QPointer<QWidget> m_target;
    QString m_text;
    bool m_hovered = false;
    qreal m_progress = 0;
    QVariantAnimation *m_animation;
};

} // namespace quillmere
