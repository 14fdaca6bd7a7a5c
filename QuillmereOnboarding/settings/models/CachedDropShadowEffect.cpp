#include "settings/models/CachedDropShadowEffect.h"

#include <QList>
#include <QPaintEngine>
#include <QPainter>

namespace quillmere {

namespace {

// A paint device that keeps the first image drawn on it and draws nothing. Qt's drop
// shadow draws its blurred shadow as an image, then the source over it: painted here it
// hands back that shadow exactly as Qt made it.
class FirstImageCatcher : public QPaintDevice
{
public:
    explicit FirstImageCatcher(QSize size)
        : m_size(size)
    {
    }
    ~FirstImageCatcher() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QImage image() const { return m_engine.image; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine()
            : QPaintEngine(AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        Type type() const override { return User; }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawImage(const QRectF &, const QImage &drawn, const QRectF &, Qt::ImageConversionFlags) override
        {
            if (image.isNull())
                image = drawn;
        }
        QImage image;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// One look of a card with the shadow made for it.
struct Known {
    QImage look;
    QColor color;
    QPointF offset;
    qreal radius = 0;
    QImage shadow;
};

constexpr qsizetype kKnownLooks = 4;

} // namespace

void CachedDropShadowEffect::draw(QPainter *painter)
{
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    QPoint origin;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &origin, PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    const QImage shadow = shadowFor(source);
    // What Qt's drop shadow then draws, in its order.
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(origin), shadow);
    painter->drawPixmap(QPointF(origin), source, QRectF());
    painter->setWorldTransform(restore);
}

QImage CachedDropShadowEffect::shadowFor(const QPixmap &source)
{
    // The latest looks of any card, newest first.
    static QList<Known> known;
    const QImage look = source.toImage();
    for (qsizetype i = 0; i < known.size(); ++i) {
        const Known &entry = known[i];
        if (entry.look.devicePixelRatio() == look.devicePixelRatio() && entry.look == look && entry.color == color() &&
            entry.offset == offset() && entry.radius == blurRadius()) {
            known.move(i, 0);
            return known.first().shadow;
        }
    }
    // Qt's own drawing, caught: the cached shadow is the one it would paint.
    FirstImageCatcher catcher(source.size());
    QPainter catching(&catcher);
    QGraphicsDropShadowEffect::draw(&catching);
    catching.end();
    const QImage shadow = catcher.image();
    if (shadow.isNull())
        return shadow; // nothing caught: tried again at the next paint
    known.prepend({look, color(), offset(), blurRadius(), shadow});
    if (known.size() > kKnownLooks)
        known.removeLast();
    return shadow;
}

} // namespace quillmere
