#include "components/ZoneGridView.h"

#include "components/BackdropCopy.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/TextLines.h"
#include "platform/SystemSymbols.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quillmere {

// The intro preview's cells but for their words, each rendered once for the device it
// is shown on: a step blits them rather than filling and stroking their outlines and
// drawing their symbols again.
struct ZoneCellImages {
    struct Placement {
        qreal scaleX = 0;
        qreal scaleY = 0;
        QPointF fraction; // of a device pixel, past which the cell's corner lies
        QSizeF cell;
        int dpiX = 0;
        int dpiY = 0;
        bool operator==(const Placement &) const = default;
    };
    struct Entry {
        QImage image;
        Placement placement;
        QString name; // as it fits the cell
    };
    QHash<int, Entry> entries; // by zone, lit or not
};

namespace {

using tokens::withOpacity;

constexpr int kFrameIntervalMs = 16;              // about one display frame
constexpr qint64 kReferenceDateEpoch = 978307200; // 2001-01-01 00:00:00 UTC

ZoneDemoApp app(const char *name, const char *icon, const char *phrase)
{
    return {QString::fromUtf8(name), QString::fromUtf8(icon), QString::fromUtf8(phrase)};
}

QList<int> ascending(int zones)
{
    QList<int> order;
    for (int i = 0; i < zones; ++i)
        order << i;
    return order;
}

QColor rgb(qreal r, qreal g, qreal b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

const QColor &trafficLight(int i)
{
    static const QColor colors[] = {rgb(0.95, 0.3, 0.25), rgb(0.95, 0.75, 0.25), rgb(0.3, 0.8, 0.3)};
    return colors[i];
}

qreal symbolSide(qreal size)
{
    return platform::SystemSymbols::glyphSide(size);
}

void paintSymbol(QPainter &p, const QPointF &center, const QString &name, qreal size, const QColor &color)
{
    const qreal side = symbolSide(size);
    platform::SystemSymbols::paint(p, QRectF(center.x() - side / 2, center.y() - side / 2, side, side), name, size,
                                   QFont::Normal, color);
}

// Text centred horizontally at `centerX`, its line box starting at `top`.
void paintCentredText(QPainter &p, qreal centerX, qreal top, qreal maxWidth, const QString &text, const QFont &font,
                      const QColor &color)
{
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(color);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, maxWidth);
    p.drawText(QRectF(centerX - maxWidth / 2, top, maxWidth, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, shown);
}

qreal textHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

void paintTrafficLights(QPainter &p, qreal left, qreal centerY)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(trafficLight(i));
        p.drawEllipse(QRectF(left + i * 10, centerY - 3, 6, 6));
    }
}

void paintZoneCellBackground(QPainter &p, const QRectF &rect, bool active)
{
    const QPainterPath shape = continuousRoundedRect(rect, 4);
    p.fillPath(shape, active ? withOpacity(tokens::textPrimary(), 0.08) : withOpacity(tokens::surface(), 0.62));
    QPen pen(active ? withOpacity(tokens::textPrimary(), 0.5) : withOpacity(tokens::controlBorder(), 0.45), 1,
             Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.strokePath(shape, pen);
}

// The middle block of a cell, between the fixed top and bottom blocks, placed as two
// equal flexible spaces would place it.
qreal middleTop(const QRectF &cell, qreal topBlock, qreal bottomBlock, qreal middleHeight)
{
    return cell.top() + topBlock + (cell.height() - topBlock - bottomBlock - middleHeight) / 2;
}

// One cell of the grid and the colours its name and symbol take.
struct ZoneCell {
    QRectF rect;
    const ZoneDemoApp &app;
    bool active;
    QColor nameColor;
    QColor iconColor;
};

void paintStaticCell(QPainter &p, const ZoneCell &c, qreal dotOpacity)
{
    const QRectF &cell = c.rect;
    const qreal cx = cell.center().x();
    paintTrafficLights(p, cell.left() + 8, cell.top() + 9 + 3);
    const QFont nameFont = tokens::systemFont(7, QFont::Normal);
    const qreal bottom = c.active ? 5 + 4 : 0;
    const qreal middle = symbolSide(14) + 1 + textHeight(nameFont);
    const qreal y = middleTop(cell, 17, bottom, middle);
    paintSymbol(p, QPointF(cx, y + symbolSide(14) / 2), c.app.icon, 14,
                c.active ? withOpacity(tokens::textPrimary(), 0.7) : c.iconColor);
    paintCentredText(p, cx, y + symbolSide(14) + 1, cell.width() - 4, c.app.name, nameFont, c.nameColor);
    if (c.active) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tokens::textPrimary(), dotOpacity));
        p.drawEllipse(QRectF(cx - 2.5, cell.bottom() - 4 - 5, 5, 5));
    }
}

// The lit cell's dictation line in the intro preview: all a typed word changes.
QRectF introDictationRect(const QRectF &cell)
{
    return QRectF(cell.left() + 8, cell.bottom() - 8 - 12, cell.width() - 16, 12);
}

// Whether what is drawn inside `ink` can show through the painter's clip. A step repaints
// a cell in short bands, and each band skips the parts of the cell it does not reach
// (text shaping is most of a cell's paint).
bool reaches(const QPainter &p, const QRectF &ink)
{
    // Two pixels around for antialiased edges and glyphs reaching past their boxes.
    return !p.hasClipping() || p.clipBoundingRect().intersects(ink.adjusted(-2, -2, 2, 2));
}

// Where the parts of an intro cell go.
struct IntroCellLayout {
    QFont nameFont;
    qreal titleHeight;
    qreal titleCenter;
    qreal y; // the top of the symbol and name block
    QRectF block;

    explicit IntroCellLayout(const ZoneCell &c)
        : nameFont(tokens::systemFont(10, QFont::Normal))
        , titleHeight(c.active ? std::max(6.0, symbolSide(9)) : 6.0)
        , titleCenter(c.rect.top() + 8 + titleHeight / 2)
        , y(middleTop(c.rect, 8 + titleHeight, 12 + 8, 20 + 2 + textHeight(nameFont)))
    {
        const qreal iconSide = symbolSide(18);
        const qreal top = std::min(y + 10 - iconSide / 2, y + 22);
        const qreal bottom = std::max(y + 10 + iconSide / 2, y + 22 + textHeight(nameFont));
        block = QRectF(c.rect.left(), top, c.rect.width(), bottom - top);
    }
};

// An intro cell but for its words: its shape, lights and symbols. None of it changes
// while a phrase is typed.
void paintIntroCellArt(QPainter &p, const ZoneCell &c)
{
    const QRectF &cell = c.rect;
    const IntroCellLayout layout(c);
    if (reaches(p,
                QRectF(cell.left(), layout.titleCenter - layout.titleHeight / 2, cell.width(), layout.titleHeight))) {
        paintTrafficLights(p, cell.left() + 8, layout.titleCenter);
        if (c.active)
            paintSymbol(p, QPointF(cell.right() - 8 - symbolSide(9) / 2, layout.titleCenter),
                        QStringLiteral("eye.fill"), 9, withOpacity(tokens::textPrimary(), 0.9));
    }
    if (reaches(p, layout.block))
        paintSymbol(p, QPointF(cell.center().x(), layout.y + 10), c.app.icon, 18,
                    c.active ? withOpacity(tokens::textPrimary(), 0.8) : c.iconColor);
    if (c.active && reaches(p, introDictationRect(cell))) {
        const QRectF dictation = introDictationRect(cell);
        paintSymbol(p, QPointF(dictation.left() + symbolSide(8) / 2, dictation.center().y()),
                    QStringLiteral("mic.fill"), 8, rgb(0.3, 0.8, 0.3));
    }
}

// An intro cell's words: its name, and what is typed in the lit one. They go straight
// onto the target, whose subpixel text rendering an image of the cell would not keep.
// `name`: the cell's name as it fits (introCellName).
void paintIntroCellWords(QPainter &p, const ZoneCell &c, const QString &name, const QString &typed)
{
    const QRectF &cell = c.rect;
    const IntroCellLayout layout(c);
    // Each from a kept layout: a step shapes no text.
    if (reaches(p, layout.block)) {
        const qreal width = cell.width() - 4;
        p.setFont(layout.nameFont);
        p.setPen(c.nameColor);
        drawSingleLine(p, QRectF(cell.center().x() - width / 2, layout.y + 22, width, textHeight(layout.nameFont)),
                       Qt::AlignHCenter, name);
    }
    if (c.active && reaches(p, introDictationRect(cell))) {
        const QRectF dictation = introDictationRect(cell);
        const QFont mono = tokens::monospacedFont(9);
        const QRectF textRect = dictation.adjusted(symbolSide(8) + 4, 0, 0, 0);
        p.setFont(mono);
        p.setPen(withOpacity(tokens::textPrimary(), 0.9));
        drawSingleLine(p, textRect, Qt::AlignLeft,
                       QFontMetricsF(mono).elidedText(typed, Qt::ElideRight, textRect.width()));
    }
}

QString introCellName(const ZoneCell &c)
{
    return QFontMetricsF(IntroCellLayout(c).nameFont).elidedText(c.app.name, Qt::ElideRight, c.rect.width() - 4);
}

// Blits the image of `zone`'s intro cell but for its words, rendering it first when the
// device or the cell's place on it changed; false (nothing painted) when the painter
// turns or shears.
// `name` is set to the cell's name as it fits.
bool blitIntroCellArt(QPainter &p, const ZoneCell &c, int zone, ZoneCellImages &cache, QString &name)
{
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 || !p.device())
        return false;
    const QPointF corner = device.map(c.rect.topLeft());
    const QPoint whole(int(std::floor(corner.x())), int(std::floor(corner.y())));
    const ZoneCellImages::Placement placement{device.m11(),
                                              device.m22(),
                                              corner - QPointF(whole),
                                              c.rect.size(),
                                              p.device()->logicalDpiX(),
                                              p.device()->logicalDpiY()};
    // Two points around the cell hold its outline's antialiased edge.
    const int margin = int(std::ceil(2 * std::max(placement.scaleX, placement.scaleY)));
    const QPoint origin = whole - QPoint(margin, margin);
    ZoneCellImages::Entry &entry = cache.entries[2 * zone + (c.active ? 1 : 0)];
    if (entry.image.isNull() || entry.placement != placement) {
        const QSize size(int(std::ceil(placement.fraction.x() + c.rect.width() * placement.scaleX)) + 2 * margin,
                         int(std::ceil(placement.fraction.y() + c.rect.height() * placement.scaleY)) + 2 * margin);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // Symbols sized for the target's DPI, as they are drawn there.
        image.setDotsPerMeterX(qRound(placement.dpiX / 0.0254));
        image.setDotsPerMeterY(qRound(placement.dpiY / 0.0254));
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // In bands of device pixels, as on the screen: its fills stay on this thread.
        paintInBands(painter, QRegion(image.rect()), [&] {
            painter.setRenderHint(QPainter::Antialiasing);
            // The cell on the same fraction of a device pixel as in place, so that its
            // edges are antialiased alike.
            painter.setTransform(device * QTransform::fromTranslate(-origin.x(), -origin.y()));
            paintZoneCellBackground(painter, c.rect, c.active);
            paintIntroCellArt(painter, c);
        });
        painter.end();
        entry = {std::move(image), placement, introCellName(c)};
    }
    p.save();
    // Pixel for pixel, in the device's own coordinates.
    p.setWorldTransform(device.inverted() * p.worldTransform());
    p.drawImage(QPointF(origin), entry.image);
    p.restore();
    name = entry.name;
    return true;
}

// The calibration preview: the lit cell's symbol gives way to a pulsing dot.
void paintCalibrationCell(QPainter &p, const ZoneCell &c, qreal pulse)
{
    const QRectF &cell = c.rect;
    const qreal cx = cell.center().x();
    const QFont nameFont = tokens::systemFont(10, QFont::Normal);
    paintTrafficLights(p, cell.left() + 8, cell.top() + 8 + 3);
    const qreal dot = 8 + 6 * pulse;
    const qreal markHeight = c.active ? dot : symbolSide(18);
    const qreal y = middleTop(cell, 14, 0, markHeight + 2 + textHeight(nameFont));
    if (c.active) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tokens::textPrimary(), 0.7 + 0.3 * pulse));
        p.drawEllipse(QRectF(cx - dot / 2, y, dot, dot));
    } else {
        paintSymbol(p, QPointF(cx, y + markHeight / 2), c.app.icon, 18, c.iconColor);
    }
    paintCentredText(p, cx, y + markHeight + 2, cell.width() - 4, c.app.name, nameFont, c.nameColor);
}

// Where two images of the same size and ratio, placed at `origin`, differ: the logical
// pixels that cover every differing device pixel; all of `a` when nothing differs.
QRect differingArea(const QImage &a, const QImage &b, const QPoint &origin)
{
    const qreal ratio = a.devicePixelRatio();
    const QRect whole(origin, QSizeF(QSizeF(a.size()) / ratio).toSize());
    if (a.size() != b.size() || a.format() != b.format() || a.depth() != 32)
        return whole;
    int left = a.width(), right = -1, top = a.height(), bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] != rowB[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return whole;
    const QRectF inDevice(left, top, right - left + 1, bottom - top + 1);
    const QRectF logical(inDevice.topLeft() / ratio, inDevice.size() / ratio);
    return logical.toAlignedRect().translated(origin) & whole;
}

// What a word of the intro preview repaints in content coordinates: the lit cell's
// dictation line and a pixel around for antialiased edges and glyphs reaching past it.
QRect dictationUpdateRect(const QRectF &cell)
{
    return introDictationRect(cell).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// The grid's content inside a preview frame: paints the owner's cells.
class ZoneCellsContent : public QWidget
{
public:
    ZoneCellsContent(const ZoneGridView *owner, qreal width)
        : m_owner(owner)
        , m_width(width)
        , m_backdrop(this)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    QSize sizeHint() const override
    {
        return QSize(int(m_width), int(2 * ZoneGridView::kPreviewCellHeight + ZoneGridView::kPreviewSpacing));
    }

    // The intro preview's steps repaint a line or two cells about twice a second while
    // the step is idle. A word puts back its line, made with the others at once over a
    // copy of what the frame, the card and the window paint beneath it: Qt repaints that
    // line alone. A change of zone repaints two cells over the frame itself. The first
    // paint after a show draws the frame anyway: nothing is made before it.
    // Returns what a word changes of its kept line, when it has one: only that is
    // repainted, so that the window system need not wait for the last repaint's pixels.
    std::optional<QRect> prepareUpdate(bool lineOnly)
    {
        if (m_owner->mode() != ZoneGridMode::introPreview || !m_paintedSinceShown)
            return std::nullopt;
        m_backdrop.prepare();
        if (m_linesGeneration != m_backdrop.generation())
            makeLines();
        const auto kept = m_lines.constFind(lineKey(m_owner->litZone(), m_owner->wordCount()));
        if (lineOnly && kept != m_lines.cend() && m_backdrop.standsIn())
            return kept->changed;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        return std::nullopt;
    }
    void releaseBackdrop()
    {
        m_backdrop.release();
        m_lines.clear();
        m_paintedSinceShown = false;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::FontChange) {
            m_backdrop.invalidate();
        }
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        if (paintKeptLine(painter, event->region()))
            return;
        m_backdrop.paintBeneath(painter, event->region());
        m_paintedSinceShown = true;
        painter.setRenderHint(QPainter::Antialiasing);
        // The intro preview's cells are images and text, which the engine draws on this
        // thread: a pass per rectangle. The calibration preview fills its outlines anew.
        const bool blitted = m_owner->mode() == ZoneGridMode::introPreview;
        paintInBands(
            painter, event->region(), [&] { m_owner->paintCells(painter, QRectF(rect())); },
            blitted ? std::max(height(), 1) : kPaintBandHeight);
    }

private:
    // The lit cell's dictation line with some words typed, by zone and words.
    struct KeptLine {
        QImage image;
        QRect rect;
        QRect changed; // what differs from the line a word shorter
    };
    static quint64 lineKey(int zone, int words) { return (quint64(quint32(zone)) << 32) | quint32(words); }

    // A word's repaint over the copy: the line as it was made beforehand.
    bool paintKeptLine(QPainter &painter, const QRegion &region)
    {
        const int zone = m_owner->litZone();
        if (m_owner->mode() != ZoneGridMode::introPreview || zone < 0 || !m_backdrop.standsIn() ||
            m_linesGeneration != m_backdrop.generation())
            return false;
        const auto kept = m_lines.constFind(lineKey(zone, m_owner->wordCount()));
        if (kept == m_lines.cend() || kept->rect != dictationUpdateRect(m_owner->cellRect(QRectF(rect()), zone)) ||
            !kept->rect.contains(region.boundingRect()))
            return false;
        painter.drawImage(kept->rect.topLeft(), kept->image);
        return true;
    }

    // Every lit line with one word typed or more, made at once over the copy as the screen
    // would get it: the text engine's work for a round, done while it is warm.
    void makeLines()
    {
        m_lines.clear();
        m_linesGeneration = m_backdrop.generation();
        if (!m_backdrop.standsIn())
            return;
        for (int zone = 0; zone < 2 * m_owner->zoneColumns(); ++zone) {
            const QRect line = dictationUpdateRect(m_owner->cellRect(QRectF(rect()), zone));
            if (line.isEmpty() || !rect().contains(line))
                continue;
            QImage beneath = m_backdrop.copy(line);
            // Fonts and symbols sized for this screen's DPI, as they are drawn there.
            beneath.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
            beneath.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
            for (int words = 1; words <= m_owner->phraseWordCount(zone); ++words) {
                QImage image = beneath; // the painter makes it a copy of its own
                QPainter painter(&image);
                painter.translate(-line.topLeft());
                painter.setClipRect(line);
                painter.setRenderHint(QPainter::Antialiasing);
                m_owner->paintCells(painter, QRectF(rect()), zone, words);
                painter.end();
                const auto shorter = m_lines.constFind(lineKey(zone, words - 1));
                const QRect changed =
                    shorter == m_lines.cend() ? line : differingArea(shorter->image, image, line.topLeft());
                m_lines.insert(lineKey(zone, words), KeptLine{std::move(image), line, changed});
            }
        }
    }

    const ZoneGridView *m_owner;
    qreal m_width;
    BackdropCopy m_backdrop;
    QHash<quint64, KeptLine> m_lines;
    int m_linesGeneration = -1;
    bool m_paintedSinceShown = false;
};

} // namespace

const QList<ZoneDemoApp> &zoneDemoApps(int zones)
{
    static const QList<ZoneDemoApp> four = {
        app("Terminal", "terminal", "run deploy…"),
        app("Slack", "bubble.left.and.bubble.right", "reply here…"),
        app("VS Code", "curlybraces", "fix the bug…"),
        app("Safari", "globe", "search docs…"),
    };
    static const QList<ZoneDemoApp> six = four + QList<ZoneDemoApp>{
                                                     app("Notes", "note.text", "take a note…"),
                                                     app("Mail", "envelope", "send update…"),
                                                 };
    static const QList<ZoneDemoApp> eight = {
        app("Codex", "terminal", "build an API"),
        app("Claude Code", "chevron.left.forwardslash.chevron.right", "fix the bug"),
        app("Slack", "number", "fixed the bug"),
        app("ChatGPT", "bubble.left.fill", "explain this"),
        app("Codex", "terminal", "run the tests"),
        app("Claude Code", "chevron.left.forwardslash.chevron.right", "refactor this"),
        app("Notion", "doc.text", "write a brief"),
        app("Perplexity", "magnifyingglass", "buy a Mac mini"),
    };
    return zones == 6 ? six : zones == 8 ? eight : four;
}

QList<int> introZoneOrder(int zones)
{
    if (zones == 6)
        return {0, 4, 2, 3, 1, 5};
    if (zones == 8)
        return {0, 5, 2, 7, 1, 6, 3, 4};
    return ascending(zones);
}

QList<int> calibrationZoneOrder(int zones)
{
    if (zones == 6)
        return {0, 5, 2, 3, 1, 4};
    if (zones == 8)
        return {0, 7, 3, 4, 1, 6, 2, 5};
    return ascending(zones);
}

int zoneGridColumns(int zones)
{
    const int columns = zones / 2;
    if (columns < 1 || 2 * columns > zoneDemoApps(zones).size())
        return 0;
    return columns;
}

QStringList phraseWords(const QString &phrase)
{
    return phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QList<qreal> introStepSchedule(int words, const ZoneGridTimings &t)
{
    QList<qreal> schedule;
    for (int i = 1; i <= words; ++i)
        schedule << t.pauseBefore + t.wordInterval * i;
    schedule << t.pauseBefore + t.wordInterval * std::max(words, 0) + t.afterLastWord;
    return schedule;
}

const QColor &calibrationGridLine()
{
    static const QColor value = QColor::fromRgbF(0.086f, 0.086f, 0.086f, 1.0f);
    return value;
}

const QColor &calibrationZoneStroke()
{
    static const QColor value = withOpacity(tokens::textTertiary(), 0.35);
    return value;
}

const QColor &calibrationRingTrack()
{
    static const QColor value = QColor::fromRgbF(0.137f, 0.137f, 0.137f, 1.0f);
    return value;
}

ZoneGridView::ZoneGridView(int zones, int activeZone, bool pulse, ZoneGridMode mode,
                           std::optional<qreal> previewMaxWidth, DeviceFrameStyle frameStyle, ZoneGridTimings timings,
                           QWidget *parent)
    : QWidget(parent)
    , m_zones(zones)
    , m_activeZone(activeZone)
    , m_pulse(pulse)
    , m_mode(mode)
    , m_previewMaxWidth(previewMaxWidth)
    , m_frameStyle(frameStyle)
    , m_timings(timings)
    , m_columns(zoneGridColumns(zones))
    , m_cellImages(std::make_unique<ZoneCellImages>())
{
    if (m_previewMaxWidth && !(std::isfinite(*m_previewMaxWidth) && *m_previewMaxWidth > 0))
        m_previewMaxWidth.reset();
    m_order = mode == ZoneGridMode::calibrationPreview ? calibrationZoneOrder(zones) : introZoneOrder(zones);
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &ZoneGridView::onStepTimer);
    m_frameTimer.setInterval(kFrameIntervalMs);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        // The calibration preview's pulse is in its lit cell alone.
        if (m_frame && m_frame->content())
            updateCell(litZone(), false);
        else
            update();
    });

    if (m_mode != ZoneGridMode::staticGrid && hasGrid()) {
        // The whole picture, the frame's shadow and lip included, stays within F: a
        // widget draws nothing outside itself, so the screen is narrowed to make room
        // rather than overflowing the width the caller reserved.
        const qreal f = previewFrameWidth();
        const qreal fitting = MonitorFrameView::screenWidthFitting(m_frameStyle, f);
        const qreal screenWidth = std::min(deviceWidth().value_or(f), fitting);
        auto *content = new ZoneCellsContent(this, screenWidth - 2 * MonitorFrameView::kContentPadding);
        m_frame = new MonitorFrameView(m_frameStyle, deviceWidth() ? std::optional<qreal>(screenWidth) : std::nullopt,
                                       content, this);
        const QSizeF size = MonitorFrameView::sizeForScreen(m_frameStyle, screenWidth, content->sizeHint().height());
        m_frame->setFixedSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_frame, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ZoneGridView::~ZoneGridView() = default;

qreal ZoneGridView::previewFrameWidth() const
{
    return std::min(m_previewMaxWidth.value_or(kDefaultPreviewMaxWidth), m_columns * kPreviewCellWidth);
}

std::optional<qreal> ZoneGridView::deviceWidth() const
{
    if (m_mode == ZoneGridMode::staticGrid || m_frameStyle != DeviceFrameStyle::laptop)
        return std::nullopt;
    return previewFrameWidth() * 0.975;
}

int ZoneGridView::litZone() const
{
    if (!hasGrid())
        return -1;
    if (m_mode == ZoneGridMode::staticGrid)
        return m_activeZone >= 0 && m_activeZone < 2 * m_columns ? m_activeZone : -1;
    if (m_order.isEmpty())
        return -1;
    const int zone = m_order.at(m_currentIndex % m_order.size());
    return zone < 2 * m_columns ? zone : -1; // an odd count's last zone has no cell
}

QString ZoneGridView::phraseOf(int zone) const
{
    const auto &apps = zoneDemoApps(m_zones);
    return zone >= 0 && zone < apps.size() ? apps.at(zone).phrase : QString();
}

QString ZoneGridView::typedText(int zone) const
{
    if (m_mode != ZoneGridMode::introPreview || zone != litZone() || zone < 0)
        return QString();
    return typedWords(zone, m_wordCount);
}

qreal ZoneGridView::gazePulse(qreal t)
{
    return std::sin(t * std::numbers::pi * 1.2) * 0.5 + 0.5;
}

qreal ZoneGridView::staticDotOpacity() const
{
    if (!m_pulse || !m_pulseClock.isValid() || m_timings.pulseFade <= 0)
        return 1.0;
    const qreal fade = m_timings.pulseFade;
    const qreal phase = std::fmod(m_pulseClock.elapsed() / 1000.0, 2 * fade);
    const qreal u = phase < fade ? phase / fade : 2 - phase / fade;
    const qreal eased = 0.5 - 0.5 * std::cos(std::numbers::pi * u);
    return 1.0 - 0.6 * eased;
}

QSize ZoneGridView::sizeHint() const
{
    if (!hasGrid())
        return QSize(0, 0);
    if (m_frame)
        return m_frame->size();
    const qreal width = std::min(m_columns * kStaticCellWidth, kStaticMaxWidth);
    return QSize(int(width), int(2 * kStaticCellHeight + kStaticSpacing));
}

void ZoneGridView::paintEvent(QPaintEvent *)
{
    if (m_mode != ZoneGridMode::staticGrid || !hasGrid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF grid = sizeHint();
    paintCells(painter, QRectF(QPointF((width() - grid.width()) / 2, (height() - grid.height()) / 2), grid));
}

QString ZoneGridView::typedWords(int zone, int words) const
{
    return phraseWords(phraseOf(zone)).mid(0, words).join(QLatin1Char(' '));
}

int ZoneGridView::phraseWordCount(int zone) const
{
    return int(phraseWords(phraseOf(zone)).size());
}

void ZoneGridView::paintCells(QPainter &p, const QRectF &rect) const
{
    paintCells(p, rect, litZone(), m_wordCount);
}

void ZoneGridView::paintCells(QPainter &p, const QRectF &rect, int lit, int words) const
{
    if (!hasGrid())
        return;
    const bool isStatic = m_mode == ZoneGridMode::staticGrid;
    const auto &apps = zoneDemoApps(m_zones);
    const qreal now = QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateEpoch;
    const qreal pulse = gazePulse(now);
    const qreal dotOpacity = staticDotOpacity();
    // A step repaints a cell or a line of one: the cells outside it are not drawn at all.
    const QRectF clip = p.hasClipping() ? p.clipBoundingRect() : QRectF();

    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < m_columns; ++col) {
            const int zone = row * m_columns + col;
            const QRectF cell = cellRect(rect, zone);
            // A cell's ink (its stroke's outer half, antialiased) reaches a pixel past it; a
            // band of one cell stops short of its neighbours, 4 apart.
            if (!clip.isNull() && !clip.intersects(cell.adjusted(-1.5, -1.5, 1.5, 1.5)))
                continue;
            const ZoneDemoApp &info = apps.at(zone);
            const bool active = zone == lit;
            const QColor nameColor = active ? tokens::textSecondary() : withOpacity(tokens::textTertiary(), 0.35);
            const QColor iconColor = withOpacity(tokens::textTertiary(), 0.4);
            const ZoneCell zoneCell{cell, info, active, nameColor, iconColor};
            if (m_mode == ZoneGridMode::introPreview) {
                QString name;
                if (!blitIntroCellArt(p, zoneCell, zone, *m_cellImages, name)) {
                    paintZoneCellBackground(p, cell, active);
                    paintIntroCellArt(p, zoneCell);
                    name = introCellName(zoneCell);
                }
                paintIntroCellWords(p, zoneCell, name, active ? typedWords(zone, words) : QString());
                continue;
            }
            paintZoneCellBackground(p, cell, active);
            if (isStatic)
                paintStaticCell(p, zoneCell, dotOpacity);
            else
                paintCalibrationCell(p, zoneCell, pulse);
        }
    }
}

QRectF ZoneGridView::cellRect(const QRectF &rect, int zone) const
{
    if (!hasGrid() || zone < 0 || zone >= 2 * m_columns)
        return {};
    const bool isStatic = m_mode == ZoneGridMode::staticGrid;
    const qreal spacing = isStatic ? kStaticSpacing : kPreviewSpacing;
    const qreal cellHeight = isStatic ? kStaticCellHeight : kPreviewCellHeight;
    const qreal cellWidth = (rect.width() - spacing * (m_columns - 1)) / m_columns;
    const qreal top = rect.center().y() - cellHeight - spacing / 2;
    const int row = zone / m_columns, col = zone % m_columns;
    return QRectF(rect.left() + col * (cellWidth + spacing), top + row * (cellHeight + spacing), cellWidth, cellHeight);
}

void ZoneGridView::updateCell(int zone, bool dictationOnly)
{
    QWidget *content = m_frame ? m_frame->content() : nullptr;
    if (!content)
        return;
    const QRectF cell = cellRect(QRectF(content->rect()), zone);
    if (cell.isEmpty())
        return;
    if (const auto part = static_cast<ZoneCellsContent *>(content)->prepareUpdate(dictationOnly)) {
        content->update(*part);
        return;
    }
    // A pixel around for antialiased edges and glyphs reaching past their line.
    content->update(dictationOnly ? dictationUpdateRect(cell) : cell.toAlignedRect().adjusted(-2, -2, 2, 2));
}

void ZoneGridView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    start();
}

void ZoneGridView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stop();
}

void ZoneGridView::start()
{
    stop();
    if (!hasGrid())
        return;
    switch (m_mode) {
    case ZoneGridMode::staticGrid:
        if (m_pulse && litZone() >= 0) {
            m_pulseClock.restart();
            m_frameTimer.start();
        }
        break;
    case ZoneGridMode::introPreview:
        runIntroStep();
        break;
    case ZoneGridMode::calibrationPreview:
        m_stepTimer.start(int(std::lround(m_timings.zoneDuration * 1000)));
        m_frameTimer.start();
        break;
    }
}

void ZoneGridView::stop()
{
    m_stepTimer.stop();
    m_frameTimer.stop();
    // Made again when shown: a hidden preview holds no images.
    m_cellImages->entries.clear();
    if (m_frame && m_frame->content())
        static_cast<ZoneCellsContent *>(m_frame->content())->releaseBackdrop();
}

void ZoneGridView::runIntroStep()
{
    m_wordCount = 0;
    m_stepClock.restart();
    scheduleIntroTimer();
    updateCell(litZone(), false);
    emit stepped();
}

void ZoneGridView::scheduleIntroTimer()
{
    const QList<qreal> schedule = introStepSchedule(phraseWordCount(litZone()), m_timings);
    const qreal deadline = schedule.at(std::min<qsizetype>(m_wordCount, schedule.size() - 1));
    const qint64 delay = std::max<qint64>(std::llround(deadline * 1000) - m_stepClock.elapsed(), 0);
    m_stepTimer.start(int(std::min<qint64>(delay, std::numeric_limits<int>::max())));
}

void ZoneGridView::onStepTimer()
{
    if (m_mode == ZoneGridMode::introPreview) {
        const int words = phraseWordCount(litZone());
        if (m_wordCount < words) {
            ++m_wordCount;
            scheduleIntroTimer();
            // Each step of the preview repaints only what it changed: here one more word.
            updateCell(litZone(), true);
            emit stepped();
            return;
        }
        updateCell(litZone(), false);
        advance();
        runIntroStep();
        return;
    }
    updateCell(litZone(), false);
    advance();
    m_stepTimer.start(int(std::lround(m_timings.zoneDuration * 1000)));
    updateCell(litZone(), false);
    emit stepped();
}

void ZoneGridView::advance()
{
    if (!m_order.isEmpty())
        m_currentIndex = (m_currentIndex + 1) % int(m_order.size());
}

} // namespace quillmere
