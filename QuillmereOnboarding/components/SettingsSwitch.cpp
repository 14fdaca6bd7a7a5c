/*
 * An animated on/off switch built on QAbstractButton: the checked state is the value, and m_knob,
 * from 0 to 1, is where the knob is drawn. checkStateSet (setChecked) and nextCheckState (click or
 * key) both call slideTo, which animates the knob from its current place to the new side. Each
 * animation step stores the position and repaints. paintEvent blends the track between the faint
 * off colour and the tint by that same fraction, so colour and knob move together.
 */
#include "components/SettingsSwitch.h"

#include "components/DesignTokens.h"
#include "components/FocusRing.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quillmere {

namespace {

// Room around the track for the keyboard focus ring.
constexpr int kMargin = 2;
constexpr qreal kKnobInset = 1.5;
constexpr qreal kOffTrackOpacity = 0.16;
constexpr qreal kDisabledOpacity = 0.45;

// Per-channel linear mix, alpha included: t = 0 gives a, t = 1 gives b, and t = 0.5 the midpoint
// seen mid-slide.
QColor blend(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

SettingsSwitch::SettingsSwitch(const QString &label, bool isOn, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_knob(isOn ? 1 : 0)
    , m_disabledOpacity(kDisabledOpacity)
    , m_slide(new QVariantAnimation(this))
{
    setCheckable(true);
    setChecked(isOn);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(kSlideMilliseconds);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_knob = value.toReal();
        update();
    });
}

void SettingsSwitch::checkStateSet()
{
    QAbstractButton::checkStateSet();
    slideTo(isChecked());
}

void SettingsSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    slideTo(isChecked());
}

void SettingsSwitch::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
}

QColor SettingsSwitch::tintColor()
{
    // The system's standard blue in its dark variant; not one of the palette's tokens.
    return QColor(10, 132, 255);
}

void SettingsSwitch::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void SettingsSwitch::setDisabledOpacity(qreal opacity)
{
    m_disabledOpacity = opacity;
    update();
}

void SettingsSwitch::slideTo(bool on)
{
    const qreal target = on ? 1.0 : 0.0;
    const bool sliding = m_slide->state() == QAbstractAnimation::Running;
    // While an animation runs, the check is against where it is heading, so setting the same value
    // again does not restart it. When idle, a knob already at the target needs nothing.
    if (sliding ? m_slide->endValue().toReal() == target : m_knob == target)
        return;
    m_slide->stop();
    if (!isVisible()) {
        // Nothing to watch: land at once.
        m_knob = target;
        update();
        return;
    }
    // Starting from m_knob rather than 0 or 1 lets a flip in mid-slide turn back from where the
    // knob is.
    m_slide->setStartValue(m_knob);
    m_slide->setEndValue(target);
    m_slide->start();
}

QSize SettingsSwitch::sizeHint() const
{
    // The 32 × 18 track plus a 2 pt margin on each side makes a 36 × 22 widget.
    return kTrackSize + QSize(2 * kMargin, 2 * kMargin);
}

QSize SettingsSwitch::minimumSizeHint() const
{
    return sizeHint();
}

bool SettingsSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void SettingsSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(m_disabledOpacity);
    // The track is centred, so a widget given more room than its hint keeps the switch in the
    // middle.
    const QRectF track(QPointF((width() - kTrackSize.width()) / 2.0, (height() - kTrackSize.height()) / 2.0),
                       QSizeF(kTrackSize));
    const qreal radius = track.height() / 2;
    const QColor off = tokens::whiteWithOpacity(kOffTrackOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blend(off, m_tint, m_knob));
    painter.drawRoundedRect(track, radius, radius);
    if (isDown()) {
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(track, radius, radius);
    }

    const qreal diameter = track.height() - 2 * kKnobInset;
    // For the 32 × 18 track the knob is 18 − 3 = 15 across and travels 32 − 3 − 15 = 14, so at
    // m_knob 0.5 its left edge is 1.5 + 7 = 8.5 from the track's.
    const qreal travel = track.width() - 2 * kKnobInset - diameter;
    const QRectF knob(track.left() + kKnobInset + travel * m_knob, track.top() + kKnobInset, diameter, diameter);
    // A darker disc half a point lower, drawn first, shows under the knob as its shadow.
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(knob.translated(0, 0.5));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawEllipse(knob);

    if (focusring::isVisible(this)) {
        // Grown by 1 and stroked with a 2 pt pen, the ring covers exactly the 2 pt margin around
        // the track.
        const QRectF ring = track.adjusted(-kMargin / 2.0, -kMargin / 2.0, kMargin / 2.0, kMargin / 2.0);
        painter.setPen(QPen(tokens::withOpacity(tokens::accentBlue(), 0.9), kMargin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

} // namespace quillmere
