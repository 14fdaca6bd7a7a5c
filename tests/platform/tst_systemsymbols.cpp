#include "TestSupport.h"
#include "platform/SymbolImages.h"
#include "platform/SystemSymbols.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

using quillmere::platform::SymbolImages;
using quillmere::platform::SystemSymbols;

namespace {

bool mappedInThisProcess(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// A paint target of pixel ratio 2 that keeps, for every image drawn on it, how many of
// the image's pixels fall on one device pixel. Stands in for the 2x preview renders,
// where a widget is drawn into an image of another density than its screen's.
class DensityRecorder : public QPaintDevice
{
public:
    class Engine : public QPaintEngine
    {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPath(const QPainterPath &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawImage(const QRectF &r, const QImage &, const QRectF &sr, Qt::ImageConversionFlags) override
        {
            const qreal devicePixels = state->transform().mapRect(r).width();
            if (devicePixels > 0)
                imageDensities << sr.width() / devicePixels;
        }
        Type type() const override { return QPaintEngine::User; }
        QList<qreal> imageDensities;
    };

    QPaintEngine *paintEngine() const override { return &engine; }
    mutable Engine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 64;
        case PdmWidthMM:
        case PdmHeightMM:
            return 17;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 2;
        case PdmDevicePixelRatioScaled:
            return int(2 * devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 0;
        }
    }
};

class SymbolWidget : public QWidget
{
public:
    explicit SymbolWidget(QString name)
        : m_name(std::move(name))
    {
        resize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SystemSymbols::paint(p, rect(), m_name, 16, QFont::Medium, Qt::white);
    }

private:
    QString m_name;
};

} // namespace

// The symbol layer against the installed theme (scripts/bootstrap installs it) and
// against small themes laid out in a temporary folder.
class TestSystemSymbols : public QObject
{
    Q_OBJECT

private:
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray svg()
    {
        return "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
               "<rect x='2' y='2' width='12' height='12' fill='#2e3436'/></svg>";
    }

    // A theme named like the real one, with the given folders listed in its index.
    static QString makeTheme(const QString &base, const QString &directories)
    {
        const QString root = base + QStringLiteral("/Adwaita");
        write(root + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=Adwaita\nDirectories=" + directories.toUtf8() + "\n");
        return root;
    }

    // A symbol of 20 pt in a 32 px square: its 24 px glyph square starts at (4, 4).
    static QImage painted(const QString &symbol)
    {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        SystemSymbols::paint(p, QRectF(0, 0, 32, 32), symbol, 20, QFont::Medium, Qt::white);
        p.end();
        return image;
    }

    static void writeCacheFile(const QByteArray &bytes) { write(SymbolImages::cacheFilePath(), bytes); }
    static QByteArray cacheBytes()
    {
        QFile file(SymbolImages::cacheFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static int paintedPixels(const QString &symbol)
    {
        const QImage image = painted(symbol);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    }

private slots:
    void cleanup()
    {
        SystemSymbols::setSearchPathsForTesting({});
        QFile::remove(SymbolImages::cacheFilePath());
    }

    // First, before anything has rendered an icon file: a mask in the cache file is
    // drawn as it is, and Qt Svg is never loaded for it.
    void cachedMaskDrawsWithoutQtSvg()
    {
        const QString path = SystemSymbols::iconFilePath(QStringLiteral("house"));
        const auto file = SymbolImages::regularFile(path);
        QVERIFY(file);
        // Not the house: its left half, opaque.
        QImage mask(24, 24, QImage::Format_Alpha8);
        mask.fill(0);
        for (int y = 0; y < 24; ++y)
            std::fill_n(mask.scanLine(y), 12, uchar(255));
        writeCacheFile(SymbolImages::encode({{QStringLiteral("house"), {*file, 24, mask}}}));
        SystemSymbols::setSearchPathsForTesting({});

        const QImage image = painted(QStringLiteral("house"));
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= 4 && x < 16 && y >= 4 && y < 28;
                QCOMPARE(image.pixel(x, y), inside ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 0));
            }
        }
        QVERIFY(!mappedInThisProcess("libQt6Svg"));
        QVERIFY(!mappedInThisProcess("libqsvg"));
    }

    // A symbol drawn from the cache file is the one rendered from its icon file, byte for
    // byte; an icon file replaced since (another time) is rendered anew.
    void cacheFileKeepsRendersUntilTheIconChanges()
    {
        QTemporaryDir dir;
        const QString root = makeTheme(dir.path(), QStringLiteral("scalable/actions"));
        const QString icon = root + QStringLiteral("/scalable/actions/system-shutdown-symbolic.svg");
        // Two shapes in the same number of bytes.
        QByteArray disc = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                          "<circle cx='8' cy='8' r='6.5' fill='#2e3436'/></svg>";
        const QByteArray bar = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                               "<rect x='1' y='6' width='14' height='4' fill='#2e3436'/></svg>";
        disc.append(QByteArray(bar.size() - disc.size(), ' '));
        QCOMPARE(bar.size(), disc.size());
        write(icon, disc);
        QDir(QFileInfo(SymbolImages::cacheFilePath()).path()).removeRecursively();
        SystemSymbols::setSearchPathsForTesting({dir.path()});
        const QImage rendered = painted(QStringLiteral("power"));
        QVERIFY(SymbolImages::writeNowForTesting());
        // Private, like everything the application writes.
        QCOMPARE(quillmere::testing::fileMode(SymbolImages::cacheFilePath()), mode_t(0600));
        QCOMPARE(quillmere::testing::fileMode(QFileInfo(SymbolImages::cacheFilePath()).path()), mode_t(0700));
        const QByteArray written = cacheBytes();
        QVERIFY(SymbolImages::decode(written));
        {
            // Written as every file is: a write that fails leaves the file it would replace,
            // and nothing beside it.
            const quillmere::testing::ScopedAtomicWriteFailure fails(
                [](const QString &path) { return path == SymbolImages::cacheFilePath(); });
            QVERIFY(!SymbolImages::writeNowForTesting());
        }
        QCOMPARE(cacheBytes(), written);
        QCOMPARE(QDir(QFileInfo(SymbolImages::cacheFilePath()).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(SymbolImages::cacheFilePath()).fileName()});

        // Same size and time: the file's mask, not the new drawing.
        const QByteArray iconPath = QFile::encodeName(icon);
        struct stat before {
        };
        QCOMPARE(::stat(iconPath.constData(), &before), 0);
        write(icon, bar);
        timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, iconPath.constData(), times, 0), 0);
        SystemSymbols::setSearchPathsForTesting({dir.path()});
        QCOMPARE(painted(QStringLiteral("power")), rendered);

        // Another time: the bar.
        times[1].tv_sec += 5;
        QCOMPARE(::utimensat(AT_FDCWD, iconPath.constData(), times, 0), 0);
        SystemSymbols::setSearchPathsForTesting({dir.path()});
        const QImage redrawn = painted(QStringLiteral("power"));
        // Inside the disc, above the bar; then in the bar.
        QCOMPARE(qAlpha(rendered.pixel(16, 8)), 255);
        QCOMPARE(qAlpha(redrawn.pixel(16, 8)), 0);
        QCOMPARE(qAlpha(redrawn.pixel(16, 16)), 255);
    }

    // A damaged cache file is not used, and symbols draw as without one.
    void damagedCacheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto file = SymbolImages::regularFile(SystemSymbols::iconFilePath(QStringLiteral("house")));
        QVERIFY(file);
        QImage mask(24, 24, QImage::Format_Alpha8);
        mask.fill(255);
        const QByteArray good = SymbolImages::encode({{QStringLiteral("house"), {*file, 24, mask}}});
        QVERIFY(SymbolImages::decode(good));
        // Offsets in a file of one entry: magic 8, count 4, path length 4, path, size 8,
        // time 8, side 2, then the pixels.
        const qsizetype sideAt = 8 + 4 + 4 + file->path.toUtf8().size() + 8 + 8;
        const auto with = [&good](qsizetype at, QByteArray bytes) {
            return QByteArray(good).replace(at, bytes.size(), bytes);
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another format") << with(0, "PNG");
        QTest::newRow("cut short") << good.chopped(1);
        QTest::newRow("trailing bytes") << good + '\0';
        QTest::newRow("more entries than held") << with(8, QByteArray("\x02\0\0\0", 4));
        QTest::newRow("path past the end") << with(12, QByteArray("\xff\xff\0\0", 4));
        QTest::newRow("side zero") << with(sideAt, QByteArray("\0\0", 2));
        QTest::newRow("side too large") << with(sideAt, QByteArray("\xff\xff", 2));
    }

    void damagedCacheFile()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!SymbolImages::decode(bytes));
        const QImage drawn = painted(QStringLiteral("house"));
        writeCacheFile(bytes);
        SystemSymbols::setSearchPathsForTesting({});
        QCOMPARE(painted(QStringLiteral("house")), drawn);
    }

    // Every name in the table has its icon in the installed theme: the table and the
    // package agree.
    void everyMappedNameIsInstalled()
    {
        const QStringList names = SystemSymbols::mappedSymbolNames();
        QVERIFY(names.contains(QStringLiteral("house")));
        QVERIFY(names.contains(QStringLiteral("mic.fill")));
        for (const QString &name : names) {
            QVERIFY2(SystemSymbols::source(name) == SystemSymbols::Source::Theme, qPrintable(name));
            QVERIFY(SystemSymbols::iconFilePath(name).endsWith(SystemSymbols::themeIconName(name) +
                                                               QStringLiteral(".svg")));
        }
        QCOMPARE(SystemSymbols::themeName(), QStringLiteral("Adwaita"));
    }

    void sourcesByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("source");
        QTest::newRow("mapped") << "keyboard" << int(SystemSymbols::Source::Theme);
        QTest::newRow("painted cpu") << "cpu" << int(SystemSymbols::Source::Painted);
        QTest::newRow("painted memory chip") << "memorychip.fill" << int(SystemSymbols::Source::Painted);
        QTest::newRow("painted chart") << "chart.bar" << int(SystemSymbols::Source::Painted);
        QTest::newRow("painted check") << "checkmark.circle.fill" << int(SystemSymbols::Source::Painted);
        // The theme's nearest icons mean something else (a cog, a compass, a bar in a circle).
        QTest::newRow("painted update") << "arrow.down.circle.fill" << int(SystemSymbols::Source::Painted);
        QTest::newRow("painted globe") << "globe" << int(SystemSymbols::Source::Painted);
        QTest::newRow("painted failure") << "exclamationmark.circle" << int(SystemSymbols::Source::Painted);
        QTest::newRow("unknown") << "no.such.symbol" << int(SystemSymbols::Source::Generic);
        QTest::newRow("empty") << "" << int(SystemSymbols::Source::Generic);
    }

    void sourcesByName()
    {
        QFETCH(QString, name);
        QFETCH(int, source);
        QCOMPARE(int(SystemSymbols::source(name)), source);
        QVERIFY(paintedPixels(name) > 0); // every name draws something
    }

    // Scalable icons win over fixed sizes; a PNG is used when there is nothing else.
    void lookupInATheme()
    {
        QTemporaryDir dir;
        const QString root = makeTheme(dir.path(), QStringLiteral("16x16/devices,scalable/devices,"));
        write(root + QStringLiteral("/16x16/devices/input-keyboard-symbolic.svg"), svg());
        write(root + QStringLiteral("/scalable/devices/input-keyboard-symbolic.svg"), svg());
        QImage png(16, 16, QImage::Format_ARGB32);
        png.fill(Qt::black);
        QDir().mkpath(root + QStringLiteral("/16x16/devices"));
        QVERIFY(png.save(root + QStringLiteral("/16x16/devices/go-home-symbolic.png")));
        SystemSymbols::setSearchPathsForTesting({dir.path()});

        QCOMPARE(SystemSymbols::iconFilePath(QStringLiteral("keyboard")),
                 root + QStringLiteral("/scalable/devices/input-keyboard-symbolic.svg"));
        QCOMPARE(SystemSymbols::iconFilePath(QStringLiteral("house")),
                 root + QStringLiteral("/16x16/devices/go-home-symbolic.png"));
        QVERIFY(paintedPixels(QStringLiteral("house")) > 0);
        QCOMPARE(SystemSymbols::source(QStringLiteral("power")), SystemSymbols::Source::Generic);
        QCOMPARE(SystemSymbols::source(QStringLiteral("cpu")), SystemSymbols::Source::Painted);
    }

    // A folder without the theme, a theme without an index, and a missing folder are
    // skipped; the first folder that has the icon wins.
    void searchOrder()
    {
        QTemporaryDir dir;
        const QString empty = dir.path() + QStringLiteral("/empty");
        QDir().mkpath(empty);
        const QString noIndex = dir.path() + QStringLiteral("/noindex");
        write(noIndex + QStringLiteral("/Adwaita/scalable/actions/system-shutdown-symbolic.svg"), svg());
        const QString good = dir.path() + QStringLiteral("/good");
        const QString root = makeTheme(good, QStringLiteral("scalable/actions"));
        write(root + QStringLiteral("/scalable/actions/system-shutdown-symbolic.svg"), svg());
        SystemSymbols::setSearchPathsForTesting({dir.path() + QStringLiteral("/missing"), empty, noIndex, good});
        QCOMPARE(SystemSymbols::iconFilePath(QStringLiteral("power")),
                 root + QStringLiteral("/scalable/actions/system-shutdown-symbolic.svg"));
    }

    // A broken icon file draws the painted stand-in rather than nothing, and no crash.
    void brokenIconFallsBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not svg") << QByteArray("this is not an image");
        QTest::newRow("truncated svg") << svg().left(40);
        QTest::newRow("empty file") << QByteArray();
    }

    void brokenIconFallsBack()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString root = makeTheme(dir.path(), QStringLiteral("scalable/actions"));
        write(root + QStringLiteral("/scalable/actions/system-shutdown-symbolic.svg"), bytes);
        SystemSymbols::setSearchPathsForTesting({dir.path()});
        QCOMPARE(SystemSymbols::source(QStringLiteral("power")), SystemSymbols::Source::Theme);
        QVERIFY(paintedPixels(QStringLiteral("power")) > 0);
    }

    // The colour is the caller's: a tinted theme icon carries no other colour.
    void iconsAreTinted()
    {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        SystemSymbols::paint(p, QRectF(0, 0, 32, 32), QStringLiteral("house"), 20, QFont::Medium, QColor(0, 255, 0));
        p.end();
        bool any = false;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb px = image.pixel(x, y);
                if (qAlpha(px) == 0)
                    continue;
                any = true;
                QCOMPARE(qRed(px), 0);
                QCOMPARE(qBlue(px), 0);
            }
        }
        QVERIFY(any);
    }

    // A widget rendered into a 2x target (the preview renders) gets its theme symbol
    // rasterised at 2x, not at its screen's 1x and then stretched.
    void themeSymbolFollowsTheTargetDensity()
    {
        QCOMPARE(SystemSymbols::source(QStringLiteral("house")), SystemSymbols::Source::Theme);
        SymbolWidget widget(QStringLiteral("house"));
        QCOMPARE(widget.devicePixelRatioF(), 1.0);
        DensityRecorder target;
        widget.render(&target);
        QCOMPARE(target.engine.imageDensities.size(), 1);
        QVERIFY2(target.engine.imageDensities.first() >= 0.99,
                 qPrintable(QString::number(target.engine.imageDensities.first())));
    }

    void iconEngine()
    {
        const QIcon icon = SystemSymbols::icon(QStringLiteral("keyboard"), Qt::white);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(QSize(16, 16)).size(), QSize(16, 16));
        QCOMPARE(SystemSymbols::glyphSide(10), 12.0);
    }
};

QUILLMERE_TEST_MAIN(TestSystemSymbols)
#include "tst_systemsymbols.moc"
