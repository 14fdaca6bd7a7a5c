#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>

namespace quillmere {

// A drop shadow blurred once per look of the card, not on every paint nor on every visit:
// the card is redrawn often (hover, focus, children updating) and the page is built afresh
// on each visit, while the card's pixels, and so its shadow, rarely change.
class CachedDropShadowEffect : public QGraphicsDropShadowEffect
{
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

protected:
    void draw(QPainter *painter) override;

private:
    QImage shadowFor(const QPixmap &source);
};

} // namespace quillmere
