/*
 * Checks the design tokens against exact values. Each colour and font accessor must return one
 * shared object holding the expected value, hairlines must composite as white at their coverage,
 * and fonts must resolve to the text family at their own weight. An uninstalled family must fall
 * back with a single warning, the token palette must ignore the application palette, withOpacity
 * must multiply alpha, and concurrent first reads must agree. Data-driven slots pass accessor
 * function pointers as rows.
 */
#include "TestSupport.h"
#include "components/DesignTokens.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>

using namespace quillmere;

using ColorToken = const QColor &(*)();
using FontToken = const QFont &(*)();
// Registering the function-pointer types lets QTest::addColumn and QFETCH carry accessors as row
// data.
Q_DECLARE_METATYPE(ColorToken)
Q_DECLARE_METATYPE(FontToken)

class TestDesignTokens : public QObject
{
    Q_OBJECT

private slots:
    void opaqueColors_data()
    {
        QTest::addColumn<ColorToken>("token");
        QTest::addColumn<QString>("hex");
        // The expected strings are in the lowercase seven-character form that name(QColor::HexRgb)
        // produces.
        QTest::newRow("appBackground") << &tokens::appBackground << "#0c0c0e";
        QTest::newRow("surface") << &tokens::surface << "#16161a";
        QTest::newRow("surfaceRaised") << &tokens::surfaceRaised << "#1c1c21";
        QTest::newRow("controlBorder") << &tokens::controlBorder << "#2e2e36";
        QTest::newRow("textPrimary") << &tokens::textPrimary << "#f5f5f7";
        QTest::newRow("textSecondary") << &tokens::textSecondary << "#b8b8bd";
        QTest::newRow("textTertiary") << &tokens::textTertiary << "#96969c";
        QTest::newRow("successGreen") << &tokens::successGreen << "#78db8c";
        QTest::newRow("warningAmber") << &tokens::warningAmber << "#e6bf4d";
        QTest::newRow("accentBlue") << &tokens::accentBlue << "#859ec7";
        QTest::newRow("accentTan") << &tokens::accentTan << "#c79e7a";
        QTest::newRow("cardFill") << &tokens::cardFill << "#171719";
        QTest::newRow("cardFillHover") << &tokens::cardFillHover << "#202022";
        QTest::newRow("subtleFill") << &tokens::subtleFill << "#1d1d1f";
        QTest::newRow("divider") << &tokens::divider << "#29292c";
        QTest::newRow("strongFill") << &tokens::strongFill << "#303034";
    }

    // Each opaque token is its sRGB triple at full opacity, and every read returns the
    // one shared object.
    void opaqueColors()
    {
        QFETCH(ColorToken, token);
        QFETCH(QString, hex);
        const QColor &color = token();
        // QColor equality also compares the colour spec, so this fails for a value stored in HSV
        // or another model even when the channels match.
        QCOMPARE(color, color.toRgb()); // plain sRGB, not another colour model
        QCOMPARE(color.name(QColor::HexRgb), hex);
        // alphaF returns a float, hence the float literal.
        QCOMPARE(color.alphaF(), 1.0f);
        // Comparing addresses proves the accessor returns a reference to one persistent object,
        // not a fresh temporary.
        QCOMPARE(&token(), &color);
    }

    // Qt holds 16-bit channels: n * 257 of 65535 is exactly n/255.
    void textPrimaryHasExactFractions()
    {
        // Example: 245 * 257 = 62965, and 65535 = 255 * 257, so 62965 / 65535 equals 245 / 255
        // exactly and the double comparisons below hold with no tolerance.
        const QRgba64 c = tokens::textPrimary().rgba64();
        QCOMPARE(c.red(), quint16(245 * 257));
        QCOMPARE(c.green(), quint16(245 * 257));
        QCOMPARE(c.blue(), quint16(247 * 257));
        QCOMPARE(c.alpha(), quint16(65535));
        QCOMPARE(c.red() / 65535.0, 245.0 / 255.0);
        QCOMPARE(c.blue() / 65535.0, 247.0 / 255.0);
    }

    void hairlinesOverBlack_data()
    {
        QTest::addColumn<ColorToken>("token");
        QTest::addColumn<double>("coverage");
        QTest::newRow("hairline") << &tokens::hairline << 0.12;
        QTest::newRow("hairlineFaint") << &tokens::hairlineFaint << 0.08;
    }

    // Composited over black, a hairline is white at its coverage.
    void hairlinesOverBlack()
    {
        QFETCH(ColorToken, token);
        QFETCH(double, coverage);
        const QColor &color = token();
        QCOMPARE(color.red(), 255);
        QCOMPARE(color.green(), 255);
        QCOMPARE(color.blue(), 255);
        // Alpha is stored in 16 bits, so 0.12 and 0.08 come back only approximately, hence the
        // tolerance.
        QVERIFY(qAbs(color.alphaF() - coverage) < 1e-4);

        // Source-over onto opaque black leaves each channel at 255 times alpha. For 0.12 that is
        // 30.6, so a red of 30 or 31 passes the one-unit bound; pixel (1, 1) is read from the
        // interior.
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.fillRect(image.rect(), color);
        painter.end();
        const QColor mixed = image.pixelColor(1, 1);
        // Equal red and blue show the blend stayed neutral grey.
        QCOMPARE(mixed.red(), mixed.blue());
        QVERIFY(qAbs(mixed.red() - 255.0 * coverage) <= 1.0);
    }

    void fonts_data()
    {
        QTest::addColumn<FontToken>("token");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("weight");
        QTest::newRow("labelMediumFont") << &tokens::labelMediumFont << 12.5 << int(QFont::Medium);
        QTest::newRow("sectionTitleFont") << &tokens::sectionTitleFont << 12.5 << int(QFont::DemiBold);
        QTest::newRow("rowLabelFont") << &tokens::rowLabelFont << 12.5 << int(QFont::DemiBold);
        QTest::newRow("rowDetailFont") << &tokens::rowDetailFont << 11.5 << int(QFont::Normal);
        QTest::newRow("captionStrongFont") << &tokens::captionStrongFont << 11.0 << int(QFont::DemiBold);
        QTest::newRow("captionFont") << &tokens::captionFont << 11.0 << int(QFont::Normal);
    }

    // A token's points are device-independent pixels at the standard resolution. The
    // face fontconfig resolves is the text family at the token's own weight: medium is
    // 500 and semibold 600, not regular and bold stand-ins.
    void fonts()
    {
        QFETCH(FontToken, token);
        QFETCH(double, points);
        QFETCH(int, weight);
        const QFont &font = token();
        // Token sizes are pixels at 96 dpi stored as points. Example: 12.5 px is kept as 9.375 pt,
        // and 9.375 * 96 / 72 gives back 12.5.
        QCOMPARE(font.pointSizeF() * 96.0 / 72.0, points);
        QCOMPARE(int(font.weight()), weight);
        QCOMPARE(font.italic(), false);
        QCOMPARE(&token(), &font);
        // QFontInfo reports the face actually matched, so these checks need kTextFamily installed
        // at each weight.
        const QFontInfo resolved(font);
        QCOMPARE(resolved.family(), QString::fromLatin1(tokens::kTextFamily));
        QCOMPARE(resolved.weight(), weight);
        QCOMPARE(resolved.italic(), false);
    }

    // Fonts built in place (button labels, the selected sidebar label, badges) go through
    // the same helper and resolve to the same faces.
    void fontsBuiltInPlaceResolveTheirWeight_data()
    {
        QTest::addColumn<int>("weight");
        QTest::newRow("regular") << int(QFont::Normal);
        QTest::newRow("medium") << int(QFont::Medium);
        QTest::newRow("semibold") << int(QFont::DemiBold);
        QTest::newRow("bold") << int(QFont::Bold);
    }

    void fontsBuiltInPlaceResolveTheirWeight()
    {
        QFETCH(int, weight);
        // Builds a font through systemFont at 13 with each of the four weights and requires the
        // resolved face to keep the family and the weight asked for.
        const QFontInfo resolved(tokens::systemFont(13, QFont::Weight(weight)));
        QCOMPARE(resolved.family(), QString::fromLatin1(tokens::kTextFamily));
        QCOMPARE(resolved.weight(), weight);
    }

    // A family that is not installed falls back to the desktop's default family at the
    // asked size and weight, warning once for the process, never failing.
    void missingFamilyFallsBackToTheDefaultOnce()
    {
        const QString missing = QStringLiteral("Quillmere No Such Family");
        // Exactly one warning is expected from the first request; failOnWarning is armed only
        // after that call, so any further "is not installed" warning, such as one from the second
        // request, fails the test.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("\"Quillmere No Such Family\" is not installed")));
        const QFont first = tokens::fontInFamily(missing, 12.5, QFont::DemiBold);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("is not installed")));
        const QFont second = tokens::fontInFamily(missing, 11, QFont::Normal);
        QCOMPARE(first.family(), QFont().family());
        QCOMPARE(second.family(), QFont().family());
        QCOMPARE(int(first.weight()), int(QFont::DemiBold));
        // The fallback keeps the requested size through the same point conversion, so asking for
        // 12.5 gives 12.5 back.
        QCOMPARE(first.pointSizeF() * 96.0 / 72.0, 12.5);
        QVERIFY(QFontInfo(first).family() != missing);
    }

    void sectionTitleAndRowLabelAreTheSameStyleButTwoConstants()
    {
        // Equal values but separate objects, so changing one constant leaves the other as it is.
        QCOMPARE(tokens::sectionTitleFont(), tokens::rowLabelFont());
        QVERIFY(&tokens::sectionTitleFont() != &tokens::rowLabelFont());
        QCOMPARE(QFontInfo(tokens::sectionTitleFont()).family(), QFontInfo(tokens::rowLabelFont()).family());
    }

    // The palette ignores the desktop's theme: a light application palette changes
    // neither a token nor the palette built from the tokens.
    void lightDesktopKeepsDarkValues()
    {
        // The application palette is saved and restored so later slots see the palette they
        // started with.
        const QPalette before = qApp->palette();
        QPalette light;
        light.setColor(QPalette::Window, Qt::white);
        light.setColor(QPalette::WindowText, Qt::black);
        QApplication::setPalette(light);
        QCOMPARE(tokens::appBackground().name(), QStringLiteral("#0c0c0e"));
        QCOMPARE(tokens::textPrimary().name(), QStringLiteral("#f5f5f7"));
        const QPalette dark = tokens::applicationPalette();
        QCOMPARE(dark.color(QPalette::Window), tokens::appBackground());
        QCOMPARE(dark.color(QPalette::WindowText), tokens::textPrimary());
        QCOMPARE(dark.color(QPalette::Disabled, QPalette::Text), tokens::textTertiary());
        QApplication::setPalette(before);
    }

    void withOpacityMultiplies()
    {
        // Alpha is multiplied, not replaced: opaque textSecondary at 0.9 gives 0.9, and hairline's
        // 0.12 at 0.58 gives 0.0696, while the RGB channels stay the same.
        const QColor faded = tokens::withOpacity(tokens::textSecondary(), 0.9);
        QCOMPARE(faded.rgb(), tokens::textSecondary().rgb());
        QVERIFY(qAbs(faded.alphaF() - 0.9) < 1e-4);
        const QColor card = tokens::withOpacity(tokens::hairline(), 0.58);
        QVERIFY(qAbs(card.alphaF() - 0.0696) < 1e-4);
    }

    // First reads racing on several threads build one value that all of them see.
    void firstReadFromManyThreadsBuildsOnce()
    {
        // seen records the first address any thread gets; each later thread loses the exchange,
        // receives that address in expected, and counts a mismatch if its own address differs.
        std::atomic<const QColor *> seen{nullptr};
        std::atomic<int> mismatches{0};
        QList<QThread *> threads;
        for (int i = 0; i < 8; ++i) {
            // All threads are created first and started together in a separate loop, so their
            // first reads overlap as much as possible.
            threads << QThread::create([&] {
                const QColor *mine = &tokens::strongFill();
                const QColor *expected = nullptr;
                if (!seen.compare_exchange_strong(expected, mine) && expected != mine)
                    ++mismatches;
                if (mine->name() != QLatin1String("#303034"))
                    ++mismatches;
            });
        }
        for (QThread *t : threads)
            t->start();
        // Each thread is waited on before it is deleted, since a QThread must not be destroyed
        // while it is still running.
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        QCOMPARE(mismatches.load(), 0);
        // The main thread's read must also land on the same object the workers saw.
        QCOMPARE(seen.load(), &tokens::strongFill());
    }
};

QUILLMERE_TEST_MAIN(TestDesignTokens)
#include "tst_designtokens.moc"
