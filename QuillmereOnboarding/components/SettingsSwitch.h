#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace quillmere {

// A compact switch tinted with the system blue. Its label is not shown; it names the
// switch for assistive technology. Click it or press Space to flip it; `toggled`
// carries the new value to the caller, and setOn() reflects the caller's value, also
// with signals blocked. The knob slides to its new side; the value changes at once.
class SettingsSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kSlideMilliseconds = 150;
    static constexpr QSize kTrackSize{32, 18};

    explicit SettingsSwitch(const QString &label, bool isOn = false, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    // Where the knob is drawn: 0 at the off side, 1 at the on side.
    qreal knobPosition() const { return m_knob; }
    static QColor tintColor();
    // The on colour (tintColor() unless set) and the opacity drawn while disabled.
    void setTint(const QColor &tint);
    void setDisabledOpacity(qreal opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    // The knob follows the value on both paths that set it, not on `toggled`, which a
    // caller may block.
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void slideTo(bool on);

    QString m_label;
    qreal m_knob = 0;
    QColor m_tint = tintColor();
    qreal m_disabledOpacity;
    QVariantAnimation *m_slide;
};

} // namespace quillmere
