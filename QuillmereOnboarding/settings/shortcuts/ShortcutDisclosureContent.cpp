/*
 * A height-for-width widget reveals content that is built lazily. Its reported height is the
 * content's natural height for the given width times a reveal fraction from 0 to 1, which a
 * property animation drives on open and close. The content keeps its full height and is clipped by
 * this widget's smaller geometry. setOpen builds the content the first time it opens, and the
 * widget hides once a closing animation finishes.
 */
#include "settings/shortcuts/ShortcutDisclosureContent.h"

#include <QEvent>
#include <QPropertyAnimation>

#include <algorithm>
#include <utility>

namespace quillmere {

ShortcutDisclosureContent::ShortcutDisclosureContent(std::function<QWidget *()> build, QWidget *parent)
    : QWidget(parent)
    , m_build(std::move(build))
    , m_animation(new QPropertyAnimation(this, "reveal", this))
{
    // Layouts ask a widget for its height for a width only when its policy says so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        // Hidden only after the close finishes, so the collapse stays visible while it runs.
        if (!m_open)
            hide();
    });
    hide();
}

void ShortcutDisclosureContent::ensureContent()
{
    if (m_content)
        return;
    // std::exchange empties m_build before the call, so the builder runs at most once.
    m_content = std::exchange(m_build, nullptr)();
    m_content->setParent(this);
    m_content->show();
    placeContent();
    updateGeometry();
}

void ShortcutDisclosureContent::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    if (open)
        ensureContent();
    m_animation->stop();
    const QWidget *holder = parentWidget();
    // Off screen, it jumps straight to the end state with no animation.
    if (!holder || !holder->isVisible()) {
        setReveal(open ? 1 : 0);
        setVisible(open);
        return;
    }
    show();
    // Starting from the current fraction, a reversal mid-animation continues from where it stands.
    m_animation->setStartValue(m_reveal);
    m_animation->setEndValue(open ? 1.0 : 0.0);
    m_animation->start();
}

void ShortcutDisclosureContent::setReveal(qreal reveal)
{
    m_reveal = std::clamp(reveal, 0.0, 1.0);
    // Each change makes the holder's layout ask heightForWidth again, so the holder grows frame by
    // frame.
    updateGeometry();
}

bool ShortcutDisclosureContent::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

int ShortcutDisclosureContent::contentHeight(int width) const
{
    if (!m_content)
        return 0;
    // Content without height-for-width falls back to its preferred height.
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

QSize ShortcutDisclosureContent::sizeHint() const
{
    const int width = m_content ? m_content->sizeHint().width() : 0;
    // Content 200 high at a reveal of 0.5 reports 100 here, while the content itself stays 200
    // high.
    return {width, qRound(contentHeight(width) * m_reveal)};
}

QSize ShortcutDisclosureContent::minimumSizeHint() const
{
    return {m_content ? m_content->minimumSizeHint().width() : 0, sizeHint().height()};
}

int ShortcutDisclosureContent::heightForWidth(int width) const
{
    return qRound(contentHeight(width) * m_reveal);
}

void ShortcutDisclosureContent::placeContent()
{
    // The content gets its full height whatever the reveal; this widget's own smaller height clips
    // it from the bottom.
    if (m_content)
        m_content->setGeometry(0, 0, width(), contentHeight(width()));
}

bool ShortcutDisclosureContent::event(QEvent *event)
{
    // The content is in no layout of ours: its own changes (a group opening inside it,
    // an error appearing) arrive as a layout request.
    if (event->type() == QEvent::LayoutRequest) {
        placeContent();
        updateGeometry();
    }
    return QWidget::event(event);
}

void ShortcutDisclosureContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content follows the new width, and with it its height for that width.
    placeContent();
}

} // namespace quillmere
