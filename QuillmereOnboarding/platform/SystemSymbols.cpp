#include "platform/SystemSymbols.h"

#include "platform/PaintedSymbols.h"
#include "platform/SymbolImages.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace quillmere::platform {

namespace {

// Symbol name -> icon of the theme. Add the names a view uses here, one table for the
// whole application; a name without a fitting icon goes to painted::paintSymbol() instead (as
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

using IconFile = SymbolImages::IconFile;

// Symbol name -> its icon file, or an empty path.
QHash<QString, IconFile> &fileCache()
{
    static QHash<QString, IconFile> cache;
    return cache;
}

// Tinted masks by file, pixel size and colour: a repaint draws the same few symbols
// again and again. Bounded, since colours with opacity can vary freely.
constexpr int kImageCacheLimit = 512;

QHash<QString, QImage> &imageCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// The theme's folders as found once: listing them asks Qt's icon loader (which loads its
// engine plugins' metadata), and each theme's index is a file of hundreds of sections.
struct ThemeFolders {
    bool known = false;
    QStringList searchPaths;
    QHash<QString, QStringList> directories; // theme root -> its folders, scalable first
    QHash<QString, bool> indexed;            // theme root -> whether it has an index
};

ThemeFolders &themeFolders()
{
    static ThemeFolders folders;
    return folders;
}

// The desktop's icon folders: ~/.icons, then "icons" under the XDG data folders, then
// whatever the platform theme adds (without a platform theme Qt lists only its own).
QStringList systemSearchPaths()
{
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

QStringList searchPaths()
{
    ThemeFolders &folders = themeFolders();
    if (!folders.known) {
        folders.searchPaths = searchPathsOverride().isEmpty() ? systemSearchPaths() : searchPathsOverride();
        folders.known = true;
    }
    return folders.searchPaths;
}

// The theme's folders as its index lists them, scalable ones first.
QStringList readThemeDirectories(const QString &themeRoot)
{
    QSettings index(themeRoot + QStringLiteral("/index.theme"), QSettings::IniFormat);
    QStringList dirs = index.value(QStringLiteral("Icon Theme/Directories")).toStringList();
    dirs.removeAll(QString());
    std::stable_partition(dirs.begin(), dirs.end(),
                          [](const QString &d) { return d.startsWith(QLatin1String("scalable")); });
    return dirs;
}

QStringList themeDirectories(const QString &themeRoot)
{
    QHash<QString, QStringList> &known = themeFolders().directories;
    auto it = known.constFind(themeRoot);
    if (it == known.constEnd())
        it = known.insert(themeRoot, readThemeDirectories(themeRoot));
    return it.value();
}

IconFile findIconFile(const QString &iconName)
{
    for (const QString &base : searchPaths()) {
        const QString root = base + QLatin1Char('/') + QLatin1String(kThemeName);
        QHash<QString, bool> &indexed = themeFolders().indexed;
        auto hasIndex = indexed.constFind(root);
        if (hasIndex == indexed.constEnd())
            hasIndex = indexed.insert(root, QFileInfo::exists(root + QStringLiteral("/index.theme")));
        if (!hasIndex.value())
            continue;
        for (const QString &dir : themeDirectories(root)) {
            for (const char *ext : {".svg", ".png"}) {
                const QString path = root + QLatin1Char('/') + dir + QLatin1Char('/') + iconName + QLatin1String(ext);
                if (auto file = SymbolImages::regularFile(path))
                    return *file;
            }
        }
    }
    return IconFile();
}

const IconFile &iconFile(const QString &symbolName)
{
    auto &cache = fileCache();
    auto it = cache.constFind(symbolName);
    if (it == cache.constEnd()) {
        const QString icon = SystemSymbols::themeIconName(symbolName);
        it = cache.insert(symbolName, icon.isEmpty() ? IconFile() : findIconFile(icon));
    }
    return it.value();
}

// The file's mask at `side` (device pixels), tinted with `color`.
QImage tintedIcon(const IconFile &file, int side, const QColor &color)
{
    const QString key = file.path + QLatin1Char('|') + QString::number(file.modifiedNs) + QLatin1Char('|') +
                        QString::number(side) + QLatin1Char('|') + QString::number(color.rgba64(), 16);
    auto &cache = imageCache();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();
    const QImage mask = SymbolImages::mask(file, side);
    QImage image;
    if (!mask.isNull()) {
        image = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < mask.height(); ++y) {
            const uchar *in = mask.constScanLine(y);
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < mask.width(); ++x)
                out[x] = qRgba(0, 0, 0, in[x]);
        }
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
        p.end();
    }
    if (cache.size() >= kImageCacheLimit)
        cache.clear();
    cache.insert(key, image);
    return image;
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
    return painted::symbolNames();
}

QString SystemSymbols::iconFilePath(const QString &symbolName)
{
    return iconFile(symbolName).path;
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

    const IconFile &file = iconFile(symbolName);
    if (!file.path.isEmpty()) {
        // Rasterise at the target's density. The device transform carries the target's
        // pixel ratio even when a widget is rendered into a 2x image, where device()
        // still reports the widget's own screen.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const qreal world = std::max<qreal>(1.0, std::sqrt(std::abs(painter.worldTransform().determinant())));
        const qreal target = std::sqrt(std::abs(painter.deviceTransform().determinant()));
        const qreal scale = std::max(dpr * world, target);
        const int pixels = std::max(1, int(std::ceil(side * scale)));
        const QImage image = tintedIcon(file, pixels, color);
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
    if (!painted::paintSymbol(painter, symbolName, weight, color))
        painted::paintGenericSymbol(painter, weight, color);
    painter.restore();
}

QIcon SystemSymbols::icon(const QString &symbolName, const QColor &color, QFont::Weight weight)
{
    return QIcon(new SymbolIconEngine(symbolName, color, weight));
}

void SystemSymbols::setSearchPathsForTesting(const QStringList &paths)
{
    searchPathsOverride() = paths;
    themeFolders() = ThemeFolders();
    fileCache().clear();
    imageCache().clear();
    SymbolImages::resetForTesting();
}

} // namespace quillmere::platform
