#include "components/SettingsCardSurface.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

// Renders the card with its children, draws the stroke over them and cuts the result
// to the rounded shape with an antialiased mask, so that a child's background that
// reaches into a corner follows the curve.
class CardClipEffect : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        const qreal dpr = source.devicePixelRatio();
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        const QRectF card(QPointF(0, 0), QSizeF(image.size()) / dpr);
        // A composition mode acts only where something is drawn, so the cut is an
        // image covering the whole card: opaque inside the curve, clear outside. It
        // only changes with the card's size.
        if (m_mask.size() != image.size() || !qFuzzyCompare(m_mask.devicePixelRatio(), dpr)) {
            m_mask = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
            m_mask.setDevicePixelRatio(dpr);
            m_mask.fill(Qt::transparent);
            QPainter m(&m_mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.fillPath(continuousRoundedRect(card, buttonstyles::kCardCornerRadius), Qt::black);
        }
        {
            QPainter p(&image);
            buttonstyles::settingsCardSurfaceStroke(p, card);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(QPointF(0, 0), m_mask);
        }
        painter->drawImage(offset, image);
    }

private:
    QImage m_mask;
};

} // namespace

SettingsCardSurface::SettingsCardSurface(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGraphicsEffect(new CardClipEffect(this));
}

void SettingsCardSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    buttonstyles::settingsCardSurfaceBackground(painter, rect());
}

SettingsCardSurface *settingsCardSurface(QWidget *content, QWidget *parent)
{
    auto *surface = new SettingsCardSurface(parent);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return surface;
}

} // namespace quillmere
