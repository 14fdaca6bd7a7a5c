/*
 * Shows a small rounded caption box over a target widget while the pointer is on it. It is a child
 * of the target's window, so it can sit outside the target's bounds. An event filter on the target
 * turns Enter, Leave, Hide and FocusOut into show or hide requests and moves the box when the
 * target moves or resizes. Each request runs one animation from the current progress to 1 or 0;
 * paintEvent uses that progress as both opacity and scale.
 */
#include "onboarding/HoverHintModifier.h"

#include "components/DesignTokens.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace quillmere {
namespace {

// Padding on each side of the text; sizeHint adds each of these twice.
constexpr qreal kPadH = 8;
constexpr qreal kPadV = 5;
// Scale at progress 0; paint interpolates linearly up to 1 at progress 1.
constexpr qreal kStartScale = 0.96;

QFont hintFont()
{
    QFont font = tokens::captionFont();
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

HoverHintModifier::HoverHintModifier(QWidget *target, const QString &text)
    : QWidget(target->window())
    , m_target(target)
    , m_text(text)
    , m_animation(new QVariantAnimation(this))
{
    // Pointer events pass through to the widgets beneath, so the hint never takes them from the
    // window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        // Visibility follows progress, so a fade-out hides the widget only once the value reaches
        // 0.
        setVisible(m_progress > 0);
        update();
    });
    target->installEventFilter(this);
    hide();
}

void HoverHintModifier::setText(const QString &text)
{
    m_text = text;
    if (m_text.isEmpty())
        setHovered(false);
    place();
    update();
}

QSize HoverHintModifier::sizeHint() const
{
    // Example: a text advance of 40.3 and a font height of 15.2 give ceil(56.3) = 57 by ceil(25.2)
    // = 26.
    const QFontMetricsF metrics(hintFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 2 * kPadH)),
                 int(std::ceil(metrics.height() + 2 * kPadV)));
}

void HoverHintModifier::place()
{
    if (!m_target || !parentWidget())
        return;
    const QSize size = sizeHint();
    // Aligns the hint's right edge with the target's right edge, kRaise above its top. Example: a
    // target at (100,200) in the window, width 80, with a 57x26 hint gives x = 123 and y = 166.
    const QPoint topRight = m_target->mapTo(parentWidget(), QPoint(m_target->width(), 0));
    setGeometry(topRight.x() - size.width(), topRight.y() - int(kRaise), size.width(), size.height());
    // Keeps the hint above sibling widgets in the window.
    raise();
}

void HoverHintModifier::reveal()
{
    setHovered(true);
}

void HoverHintModifier::setHovered(bool hovered)
{
    // Repeated Enter events, or a second reveal(), do not restart the animation.
    if (m_text.isEmpty() || hovered == m_hovered)
        return;
    m_hovered = hovered;
    place();
    m_animation->stop();
    // Starting from the current progress lets a reversal mid-fade continue smoothly. Leaving at
    // 0.6 animates 0.6 to 0 over the full 120 ms.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovered ? 1.0 : 0.0);
    m_animation->start();
}

bool HoverHintModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovered(true);
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            setHovered(false);
            break;
        case QEvent::FocusOut:
            // A hint shown by reveal() from the keyboard stays up while the pointer still rests on
            // the target.
            if (!m_target->underMouse())
                setHovered(false);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // A hidden hint is placed again by setHovered before it next shows.
            if (isVisible())
                place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HoverHintModifier::paintEvent(QPaintEvent *)
{
    if (m_progress <= 0 || m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_progress);
    // Grows from its top-trailing corner.
    const qreal scale = kStartScale + (1 - kStartScale) * m_progress;
    painter.translate(width(), 0);
    painter.scale(scale, scale);
    painter.translate(-width(), 0);
    // The inset is half the 0.8 pen width, so the stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    painter.setPen(QPen(tokens::whiteWithOpacity(0.08), 0.8));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.92));
    painter.drawRoundedRect(box, 7, 7);
    painter.setFont(hintFont());
    painter.setPen(tokens::textPrimary());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace quillmere
