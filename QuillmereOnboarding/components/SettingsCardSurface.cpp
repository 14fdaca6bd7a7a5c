#include "components/SettingsCardSurface.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/PaintBands.h"

#include <QChildEvent>
#include <QImage>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// Whether `dirty` lies clear of a card's rounded edge, where its fill's antialiased rim
// and its hairline are: a repaint there (a preview inside the card stepping on) is a plain
// fill of the card's colour, and the hairline is not touched.
bool insideCard(const QRect &card, const QRect &dirty)
{
    constexpr int edge = 2;
    // A continuous corner bends over about 1.53 times its radius; two radii clear it.
    constexpr int corner = int(2 * buttonstyles::kCardCornerRadius);
    return card.adjusted(edge, corner, -edge, -corner).contains(dirty) ||
           card.adjusted(corner, edge, -corner, -edge).contains(dirty);
}

// The hairline, drawn over the children so that a child filling the card to its edge
// does not hide it. Takes no clicks.
class CardStroke : public QWidget
{
public:
    explicit CardStroke(QWidget *card)
        : QWidget(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (insideCard(rect(), event->region().boundingRect()))
            return;
        QPainter painter(this);
        buttonstyles::settingsCardSurfaceStroke(painter, rect());
    }
};

// The pixels of a card of `size` that the rounded shape touches at all, scanned from a
// drawing of it: the card's own antialiased edge keeps every partly covered pixel, and
// a child is cut at the curve.
QRegion coveredRegion(const QSize &size)
{
    QImage coverage(size, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), buttonstyles::kCardCornerRadius),
                         Qt::black);
    }
    QRegion region;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *line = coverage.constScanLine(y);
        int first = 0;
        int last = size.width() - 1;
        while (first <= last && line[first] == 0)
            ++first;
        while (last >= first && line[last] == 0)
            --last;
        if (first <= last)
            region += QRect(first, y, last - first + 1, 1);
    }
    return region;
}

// Cards are resized on every frame of a disclosure: a large card's region is put
// together from the corner of a small one, which does not depend on the size.
constexpr int kCornerSpan = 16;
constexpr int kSample = 4 * kCornerSpan;

QRegion cardRegion(const QSize &size)
{
    if (size.width() < kSample || size.height() < kSample)
        return coveredRegion(size);
    static const QList<int> insets = [] {
        const QRegion sample = coveredRegion(QSize(kSample, kSample));
        QList<int> rows;
        for (int y = 0; y < kCornerSpan; ++y) {
            const QRegion row = sample & QRect(0, y, kSample, 1);
            rows.append(row.isEmpty() ? kSample / 2 : row.boundingRect().left());
        }
        return rows;
    }();
    QRegion region(0, kCornerSpan, size.width(), size.height() - 2 * kCornerSpan);
    for (int y = 0; y < kCornerSpan; ++y) {
        const int inset = insets.at(y);
        if (inset >= size.width() / 2)
            continue;
        region += QRect(inset, y, size.width() - 2 * inset, 1);
        region += QRect(inset, size.height() - 1 - y, size.width() - 2 * inset, 1);
    }
    return region;
}

} // namespace

SettingsCardSurface::SettingsCardSurface(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_stroke = new CardStroke(this);
}

void SettingsCardSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!insideCard(rect(), event->region().boundingRect())) {
        buttonstyles::settingsCardSurfaceBackground(painter, rect());
        return;
    }
    // The fill's one span a row in bands the raster engine keeps on this thread; a pixel
    // beyond each band, so that a band cut at a fractional device pixel is covered whole.
    paintInBands(
        painter, event->region(),
        [&painter] {
            painter.fillRect(painter.clipBoundingRect().adjusted(-1, -1, 1, 1),
                             buttonstyles::settingsCardSurfaceFill());
        },
        4 * kPaintBandHeight);
}

void SettingsCardSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_stroke->setGeometry(rect());
    // Cut once per size rather than on every paint.
    if (m_maskSize != size()) {
        m_maskSize = size();
        setMask(cardRegion(size()));
    }
}

void SettingsCardSurface::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->added() && m_stroke && event->child() != m_stroke)
        m_stroke->raise();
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
