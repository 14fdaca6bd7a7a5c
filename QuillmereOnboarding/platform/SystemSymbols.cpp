#include "platform/SystemSymbols.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillmere::platform {

namespace {

// Symbol name -> icon of the theme. Add the names a view uses here, one table for the
// whole application; a name without a fitting icon goes to paintedSymbol() instead (as
// do names whose nearest icon means something else: the theme's update icon is a cog,
// its browser a compass, its error sign a bar in a circle).
struct Mapping {
    const char *symbol;
    const char *icon;
};
constexpr Mapping kMappings[] = {
    // Models page and its writing-cleanup card.
    {"wand.and.stars", "tools-check-spelling-symbolic"},
    {"clock", "document-open-recent-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"circle.fill", "media-record-symbolic"},
    {"waveform.path.ecg.rectangle.fill", "audio-x-generic-symbolic"},
    {"dial.low.fill", "power-profile-balanced-symbolic"},
    {"speedometer", "power-profile-performance-symbolic"},
    {"scope", "find-location-symbolic"},
    {"externaldrive", "drive-harddisk-symbolic"},
    {"memorychip", "drive-harddisk-solidstate-symbolic"},
    {"bolt.horizontal.circle.fill", "thunderbolt-symbolic"},
    {"chevron.up.chevron.down", "pan-down-symbolic"},
    // Home page. "sparkles" is the Mode row's three small stars.
    {"sparkles", "starred-symbolic"},
    {"bolt.fill", "thunderbolt-symbolic"},
    {"camera", "camera-photo-symbolic"},
    {"mic", "audio-input-microphone-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"house", "go-home-symbolic"},
    {"display.2", "video-joined-displays-symbolic"},
    {"text.quote", "format-justify-left-symbolic"},
    {"character.book.closed", "accessories-dictionary-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"info.circle.fill", "help-about-symbolic"},
    {"power", "system-shutdown-symbolic"},
    {"accessibility", "preferences-desktop-accessibility-symbolic"},
    {"mic.fill", "audio-input-microphone-symbolic"},
    {"camera.fill", "camera-photo-symbolic"},
    {"record.circle", "media-record-symbolic"},
    {"arrow.counterclockwise", "object-rotate-left-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"desktopcomputer", "computer-symbolic"},
    {"chevron.up.chevron.down", "pan-down-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"macwindow.on.rectangle", "focus-windows-symbolic"},
    {"viewfinder.circle.fill", "zoom-fit-best-symbolic"},
    {"checklist", "view-list-bullet-symbolic"},
    {"envelope.fill", "mail-unread-symbolic"},
    {"book.closed.fill", "help-contents-symbolic"},
    {"lifepreserver.fill", "help-faq-symbolic"},
    {"arrow.up.right", "send-to-symbolic"},
    {"arrow.triangle.2.circlepath.circle.fill", "view-refresh-symbolic"},
    {"doc.text.fill", "text-x-generic-symbolic"},
    {"bubble.left.and.bubble.right.fill", "chat-message-new-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"sidebar.right", "sidebar-show-right-symbolic"},
    {"terminal", "utilities-terminal-symbolic"},
    {"bubble.left.and.bubble.right", "chat-message-new-symbolic"},
    {"bubble.left.fill", "chat-message-new-symbolic"},
    {"note.text", "accessories-text-editor-symbolic"},
    {"envelope", "mail-unread-symbolic"},
    {"doc.text", "x-office-document-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"eye.fill", "view-reveal-symbolic"},
    {"wifi", "network-wireless-signal-excellent-symbolic"},
    {"battery.75percent", "battery-level-70-symbolic"},
    // The desktop's own start mark stands in for the platform's menu-bar logo.
    {"apple.logo", "start-here-symbolic"},
    {"plus", "list-add-symbolic"},
    {"pencil", "document-edit-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"exclamationmark.circle.fill", "emblem-important-symbolic"},
    // Display map, display arrangement preview and window-arrangement previews.
    {"display", "video-display-symbolic"},
    {"calendar", "x-office-calendar-symbolic"},
    {"arrow.uturn.backward", "edit-undo-symbolic"},
    {"arrow.left.to.line", "go-first-symbolic"},
    {"arrow.right.to.line", "go-last-symbolic"},
    // Transcript rows.
    {"doc.on.doc", "edit-copy-symbolic"},
    {"paperplane", "mail-send-symbolic"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
    // Feedback composer: its format bar and clip chip.
    {"return", "view-wrapped-symbolic"},
    {"list.bullet", "view-list-bullet-symbolic"},
    {"list.number", "view-list-ordered-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    // Shortcuts page: the two disclosure rows (their chevrons are above).
    {"square.grid.2x2", "view-app-grid-symbolic"},
    {"rectangle.split.2x2", "view-grid-symbolic"},
};

constexpr const char *kThemeName = "Adwaita";

// A symbol set in a font of size p fills about 1.2 p (the body of the glyph is a
// little taller than the font's cap height); the theme's icons leave a 1/16 margin.
constexpr qreal kGlyphScale = 1.2;

QStringList &searchPathsOverride()
{
    static QStringList paths;
    return paths;
}

QHash<QString, QString> &fileCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

QHash<QString, std::shared_ptr<QSvgRenderer>> &rendererCache()
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    return cache;
}

// The desktop's icon folders: ~/.icons, then "icons" under the XDG data folders, then
// whatever the platform theme adds (without a platform theme Qt lists only its own).
// Tinted renders by file, pixel size and colour: a repaint draws the same few symbols
// again and again. Bounded, since colours with opacity can vary freely.
constexpr int kImageCacheLimit = 512;

QHash<QString, QImage> &imageCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

QStringList searchPaths()
{
    if (!searchPathsOverride().isEmpty())
        return searchPathsOverride();
    QStringList paths;
    paths << QDir::homePath() + QStringLiteral("/.icons");
    paths << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory);
    for (const QString &path : QIcon::themeSearchPaths()) {
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

// The theme's folders as its index lists them, scalable ones first.
QStringList themeDirectories(const QString &themeRoot)
{
    QSettings index(themeRoot + QStringLiteral("/index.theme"), QSettings::IniFormat);
    QStringList dirs = index.value(QStringLiteral("Icon Theme/Directories")).toStringList();
    dirs.removeAll(QString());
    std::stable_partition(dirs.begin(), dirs.end(),
                          [](const QString &d) { return d.startsWith(QLatin1String("scalable")); });
    return dirs;
}

QString findIconFile(const QString &iconName)
{
    for (const QString &base : searchPaths()) {
        const QString root = base + QLatin1Char('/') + QLatin1String(kThemeName);
        if (!QFileInfo::exists(root + QStringLiteral("/index.theme")))
            continue;
        for (const QString &dir : themeDirectories(root)) {
            for (const char *ext : {".svg", ".png"}) {
                const QString path = root + QLatin1Char('/') + dir + QLatin1Char('/') + iconName + QLatin1String(ext);
                if (QFileInfo(path).isFile())
                    return path;
            }
        }
    }
    return QString();
}

std::shared_ptr<QSvgRenderer> rendererFor(const QString &path)
{
    auto &cache = rendererCache();
    auto it = cache.find(path);
    if (it == cache.end()) {
        auto renderer = std::make_shared<QSvgRenderer>(path);
        it = cache.insert(path, renderer->isValid() ? renderer : nullptr);
    }
    return it.value();
}

QImage renderTinted(const QString &path, int side, const QColor &color);

// Renders `path` into a square of `side` (device pixels), tinted with `color`.
QImage tintedIcon(const QString &path, int side, const QColor &color)
{
    const QString key =
        path + QLatin1Char('|') + QString::number(side) + QLatin1Char('|') + QString::number(color.rgba64(), 16);
    auto &cache = imageCache();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();
    const QImage image = renderTinted(path, side, color);
    if (cache.size() >= kImageCacheLimit)
        cache.clear();
    cache.insert(key, image);
    return image;
}

QImage renderTinted(const QString &path, int side, const QColor &color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (path.endsWith(QLatin1String(".svg"))) {
        const auto renderer = rendererFor(path);
        if (!renderer) {
            p.end();
            return QImage();
        }
        renderer->render(&p, QRectF(0, 0, side, side));
    } else {
        const QImage source(path);
        if (source.isNull()) {
            p.end();
            return QImage();
        }
        p.drawImage(QRectF(0, 0, side, side), source);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return image;
}

qreal strokeFor(QFont::Weight weight)
{
    // On the 16-unit grid: regular 1.4, medium 1.6, semibold 1.8, bold 2.0.
    return 1.4 + std::clamp((int(weight) - 400) / 100, 0, 3) * 0.2;
}

// Symbols drawn here on a 16 x 16 grid, for names the theme has no icon for. Each
// painter gets the pen of the symbol's weight (round caps and joins), that weight's
// stroke width and the colour.
struct SymbolInk {
    QPen pen;
    qreal width;
    QColor color;
};

// A filled disc with `mark` cut out of it as a stroke of the symbol's width.
void discWithCutOut(QPainter &p, const SymbolInk &ink, const QPainterPath &mark)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(1, 1, 14, 14));
    QPainterPathStroker stroker;
    stroker.setWidth(ink.width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.fillPath(disc.subtracted(stroker.createStroke(mark)), ink.color);
}

// A ring with a vertical stroke from `stemTop` to `stemBottom` and a dot at `dotY`.
void ringWithMark(QPainter &p, const SymbolInk &ink, qreal stemTop, qreal stemBottom, qreal dotY)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(8, stemTop), QPointF(8, stemBottom));
    p.setPen(Qt::NoPen);
    p.setBrush(ink.color);
    p.drawEllipse(QPointF(8, dotY), ink.width * 0.6, ink.width * 0.6);
}

void paintCpu(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 4, 8, 8), 1.5, 1.5);
    p.fillRect(QRectF(6.5, 6.5, 3, 3), ink.color);
    for (qreal t : {6.0, 8.0, 10.0}) {
        p.drawLine(QPointF(t, 1.5), QPointF(t, 4));
        p.drawLine(QPointF(t, 12), QPointF(t, 14.5));
        p.drawLine(QPointF(1.5, t), QPointF(4, t));
        p.drawLine(QPointF(12, t), QPointF(14.5, t));
    }
}

void paintMemoryChip(QPainter &p, const SymbolInk &ink)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.fillPath(shape, ink.color);
    p.setPen(ink.pen);
    for (qreal x : {4.0, 6.7, 9.3, 12.0})
        p.drawLine(QPointF(x, 11.5 + ink.width / 2), QPointF(x, 13.5));
}

void paintChartBar(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.drawLine(QPointF(3.5, 13), QPointF(3.5, 9));
    p.drawLine(QPointF(8, 13), QPointF(8, 3));
    p.drawLine(QPointF(12.5, 13), QPointF(12.5, 6.5));
}

void paintCheckmarkCircleFill(QPainter &p, const SymbolInk &ink)
{
    QPainterPath check;
    check.moveTo(4.8, 8.2);
    check.lineTo(7, 10.4);
    check.lineTo(11.2, 5.6);
    discWithCutOut(p, ink, check);
}

void paintNumber(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.drawLine(QPointF(6.5, 2.5), QPointF(5, 13.5));
    p.drawLine(QPointF(11, 2.5), QPointF(9.5, 13.5));
    p.drawLine(QPointF(2.5, 6), QPointF(13.5, 6));
    p.drawLine(QPointF(2.5, 10), QPointF(13.5, 10));
}

void paintCurlyBraces(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    for (bool mirrored : {false, true}) {
        const auto x = [mirrored](qreal v) { return mirrored ? 16 - v : v; };
        QPainterPath brace;
        brace.moveTo(x(7), 2.5);
        brace.quadTo(x(5), 2.5, x(5), 4.5);
        brace.lineTo(x(5), 6.5);
        brace.quadTo(x(5), 8, x(3), 8);
        brace.quadTo(x(5), 8, x(5), 9.5);
        brace.lineTo(x(5), 11.5);
        brace.quadTo(x(5), 13.5, x(7), 13.5);
        p.drawPath(brace);
    }
}

// A pilcrow: a filled bowl on the left of two stems.
void paintParagraphSign(QPainter &p, const SymbolInk &ink)
{
    QPainterPath bowl;
    bowl.moveTo(8, 2);
    bowl.arcTo(QRectF(3, 2, 7, 7), 90, 180);
    bowl.lineTo(8, 9);
    bowl.closeSubpath();
    p.fillPath(bowl, ink.color);
    p.setPen(ink.pen);
    p.drawLine(QPointF(8, 2.5), QPointF(8, 14));
    p.drawLine(QPointF(11.5, 2.5), QPointF(11.5, 14));
    p.drawLine(QPointF(8, 2.5), QPointF(13, 2.5));
}

void paintCodeBrackets(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.drawPolyline(QPolygonF({QPointF(5, 4.5), QPointF(1.5, 8), QPointF(5, 11.5)}));
    p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(14.5, 8), QPointF(11, 11.5)}));
    p.drawLine(QPointF(9.5, 3), QPointF(6.5, 13));
}

void paintLaptop(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 3.5, 10, 7.5), 1, 1);
    p.drawLine(QPointF(1, 13), QPointF(15, 13));
}

// The theme's information icon is a light bulb; this is the letter i in a ring.
void paintInfoCircle(QPainter &p, const SymbolInk &ink)
{
    ringWithMark(p, ink, 7.2, 11.5, 4.9);
}

void paintExclamationCircle(QPainter &p, const SymbolInk &ink)
{
    ringWithMark(p, ink, 4.6, 8.8, 11.3);
}

void paintArrowDownCircleFill(QPainter &p, const SymbolInk &ink)
{
    QPainterPath arrow;
    arrow.moveTo(8, 4.3);
    arrow.lineTo(8, 11.3);
    arrow.moveTo(5, 8.5);
    arrow.lineTo(8, 11.5);
    arrow.lineTo(11, 8.5);
    discWithCutOut(p, ink, arrow);
}

void paintGlobe(QPainter &p, const SymbolInk &ink)
{
    QPen thin = ink.pen;
    thin.setWidthF(ink.width * 0.8);
    p.setPen(thin);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(2.8, 4.8), QPointF(13.2, 4.8));
    p.drawLine(QPointF(2.8, 11.2), QPointF(13.2, 11.2));
}

void paintCircle(QPainter &p, const SymbolInk &ink)
{
    p.setPen(ink.pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

struct PaintedSymbol {
    const char *name;
    void (*paint)(QPainter &, const SymbolInk &);
};

constexpr PaintedSymbol kPaintedSymbols[] = {
    {"cpu", paintCpu},
    {"memorychip.fill", paintMemoryChip},
    {"chart.bar", paintChartBar},
    {"checkmark.circle.fill", paintCheckmarkCircleFill},
    {"number", paintNumber},
    {"curlybraces", paintCurlyBraces},
    {"paragraphsign", paintParagraphSign},
    {"chevron.left.forwardslash.chevron.right", paintCodeBrackets},
    {"laptopcomputer", paintLaptop},
    {"info.circle", paintInfoCircle},
    {"exclamationmark.circle", paintExclamationCircle},
    {"arrow.down.circle.fill", paintArrowDownCircleFill},
    {"globe", paintGlobe},
    {"circle", paintCircle},
};

bool paintedSymbol(QPainter &p, const QString &name, QFont::Weight weight, const QColor &color)
{
    for (const PaintedSymbol &symbol : kPaintedSymbols) {
        if (name == QLatin1String(symbol.name)) {
            const qreal w = strokeFor(weight);
            symbol.paint(p, {QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), w, color});
            return true;
        }
    }
    return false;
}

void genericSymbol(QPainter &p, QFont::Weight weight, const QColor &color)
{
    p.setPen(QPen(color, strokeFor(weight)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2.5, 2.5);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
}

class SymbolIconEngine : public QIconEngine
{
public:
    SymbolIconEngine(QString name, QColor color, QFont::Weight weight)
        : m_name(std::move(name))
        , m_color(color)
        , m_weight(weight)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.45f);
        const qreal side = std::min(rect.width(), rect.height());
        SystemSymbols::paint(*painter, rect, m_name, side / kGlyphScale, m_weight, color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color, m_weight); }
    QString iconName() override { return m_name; }

private:
    QString m_name;
    QColor m_color;
    QFont::Weight m_weight;
};

} // namespace

QString SystemSymbols::themeName()
{
    return QString::fromLatin1(kThemeName);
}

QString SystemSymbols::themeIconName(const QString &symbolName)
{
    for (const Mapping &m : kMappings) {
        if (symbolName == QLatin1String(m.symbol))
            return QString::fromLatin1(m.icon);
    }
    return QString();
}

QStringList SystemSymbols::mappedSymbolNames()
{
    QStringList names;
    for (const Mapping &m : kMappings)
        names << QString::fromLatin1(m.symbol);
    return names;
}

QStringList SystemSymbols::paintedSymbolNames()
{
    QStringList names;
    for (const PaintedSymbol &symbol : kPaintedSymbols)
        names << QString::fromLatin1(symbol.name);
    return names;
}

QString SystemSymbols::iconFilePath(const QString &symbolName)
{
    auto &cache = fileCache();
    auto it = cache.constFind(symbolName);
    if (it != cache.constEnd())
        return it.value();
    const QString icon = themeIconName(symbolName);
    const QString path = icon.isEmpty() ? QString() : findIconFile(icon);
    cache.insert(symbolName, path);
    return path;
}

SystemSymbols::Source SystemSymbols::source(const QString &symbolName)
{
    if (!iconFilePath(symbolName).isEmpty())
        return Source::Theme;
    if (paintedSymbolNames().contains(symbolName))
        return Source::Painted;
    return Source::Generic;
}

qreal SystemSymbols::glyphSide(qreal pointSize)
{
    return pointSize * kGlyphScale;
}

void SystemSymbols::paint(QPainter &painter, const QRectF &frame, const QString &symbolName, qreal pointSize,
                          QFont::Weight weight, const QColor &color)
{
    const qreal side = glyphSide(pointSize);
    if (side <= 0 || !color.isValid())
        return;
    const QRectF box(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);

    const QString path = iconFilePath(symbolName);
    if (!path.isEmpty()) {
        // Rasterise at the target's density. The device transform carries the target's
        // pixel ratio even when a widget is rendered into a 2x image, where device()
        // still reports the widget's own screen.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const qreal world = std::max<qreal>(1.0, std::sqrt(std::abs(painter.worldTransform().determinant())));
        const qreal target = std::sqrt(std::abs(painter.deviceTransform().determinant()));
        const qreal scale = std::max(dpr * world, target);
        const int pixels = std::max(1, int(std::ceil(side * scale)));
        const QImage image = tintedIcon(path, pixels, color);
        if (!image.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(box, image);
            painter.restore();
            return;
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(side / 16.0, side / 16.0);
    if (!paintedSymbol(painter, symbolName, weight, color))
        genericSymbol(painter, weight, color);
    painter.restore();
}

QIcon SystemSymbols::icon(const QString &symbolName, const QColor &color, QFont::Weight weight)
{
    return QIcon(new SymbolIconEngine(symbolName, color, weight));
}

void SystemSymbols::setSearchPathsForTesting(const QStringList &paths)
{
    searchPathsOverride() = paths;
    fileCache().clear();
    rendererCache().clear();
    imageCache().clear();
}

} // namespace quillmere::platform
