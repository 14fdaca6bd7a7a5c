#include "components/BackdropCopy.h"

#include "components/PaintBands.h"

#include <QBackingStore>
#include <QList>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <cmath>

namespace quillmere {

namespace {

// The format the window's pixels are painted in, so that the copy blends as they do.
QImage::Format backingFormat(const QWidget *widget)
{
    QBackingStore *store = widget->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image) {
        const QImage::Format format = static_cast<QImage *>(device)->format();
        if (format != QImage::Format_Invalid)
            return format;
    }
    return QImage::Format_ARGB32_Premultiplied;
}

} // namespace

BackdropCopy::BackdropCopy(QWidget *owner)
    : m_owner(owner)
{
}

BackdropCopy::Key BackdropCopy::currentKey() const
{
    const QWidget *window = m_owner->window();
    return Key{m_owner->mapTo(window, QPoint()), m_owner->size(), m_owner->devicePixelRatioF(),
               window->isActiveWindow()};
}

bool BackdropCopy::canStandIn() const
{
    if (!m_owner->isVisible() || m_owner->isWindow() || m_owner->size().isEmpty())
        return false;
    // At a fractional scale the owner's edge falls inside a device pixel its ancestors share.
    const qreal ratio = m_owner->devicePixelRatioF();
    if (std::abs(ratio - std::round(ratio)) > 1e-9)
        return false;
    // An effect draws its widget's subtree alone, into an image of its own.
    for (const QWidget *w = m_owner; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->graphicsEffect())
            return false;
    }
    return true;
}

QImage BackdropCopy::copy(const QRect &area)
{
    const qreal ratio = m_owner->devicePixelRatioF();
    QImage image(QSize(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio))),
                 backingFormat(m_owner));
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    const QRect inWindow = area.translated(m_owner->mapTo(m_owner->window(), QPoint()));
    // Renders `region` of `widget` (its own coordinates), whose origin lies at `origin` in
    // the window, where it falls in the copy.
    const auto render = [&](QWidget *widget, const QPoint &origin, const QRegion &region, QWidget::RenderFlags flags) {
        if (region.isEmpty())
            return;
        widget->render(&image, origin + region.boundingRect().topLeft() - inWindow.topLeft(), region, flags);
    };
    QList<QWidget *> chain; // the window first, the owner's parent last
    for (QWidget *w = m_owner->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    // What Qt paints beneath the owner: each ancestor by itself, then its children below
    // the next one down, whole. Whatever lies above the owner is painted after it anyway.
    for (qsizetype i = 0; i < chain.size(); ++i) {
        QWidget *level = chain.at(i);
        const QWidget *next = i + 1 < chain.size() ? chain.at(i + 1) : m_owner;
        const QPoint origin = level->isWindow() ? QPoint() : level->mapTo(level->window(), QPoint());
        const QRect inLevel = inWindow.translated(-origin);
        render(level, origin, QRegion(inLevel & level->rect()),
               level->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        for (QObject *object : level->children()) {
            if (object == next)
                break;
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow() || !child->isVisible() || !child->geometry().intersects(inLevel))
                continue;
            render(child, origin + child->pos(), QRegion(inLevel.translated(-child->pos()) & child->rect()),
                   QWidget::DrawChildren);
        }
    }
    return image;
}

bool BackdropCopy::standsIn() const
{
    return m_owner->testAttribute(Qt::WA_OpaquePaintEvent) && m_key == currentKey();
}

void BackdropCopy::prepare()
{
    if (!canStandIn()) {
        release();
        return;
    }
    const Key key = currentKey();
    if (m_key != key) {
        m_key = key;
        ++m_generation;
    }
    m_owner->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void BackdropCopy::paintBeneath(QPainter &painter, const QRegion &region)
{
    if (!m_owner->testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    // A paint the owner did not make beforehand (an expose, a move since `prepare`): Qt
    // has left the ancestors out already.
    const QRect area = region.boundingRect() & m_owner->rect();
    if (area.isEmpty())
        return;
    const QImage beneath = copy(area);
    // In bands, as the ancestors would have painted it: a blit of many rows at once goes to
    // the engine's thread pool.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    paintInBands(painter, region, [&] { painter.drawImage(area.topLeft(), beneath); });
    painter.restore();
}

void BackdropCopy::release()
{
    m_owner->setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_key.reset();
}

} // namespace quillmere
