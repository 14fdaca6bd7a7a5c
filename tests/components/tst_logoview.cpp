/*
 * Checks LogoView, the fixed-size logo tile, and LogoGlyphShape, the path drawn inside it, against
 * expected numbers. A data table gives the tile's side, corner radius and glyph inset for each
 * LogoSize. The other slots trace how the glyph side, padding and stroke width follow from the
 * side, an inset adjustment and a third constructor argument. They also check the glyph path's
 * element sequence, its bounds and how it scales. Each slot builds its own widgets and shares no
 * state.
 */
#include "TestSupport.h"
#include "components/DesignTokens.h"
#include "components/LogoView.h"

#include <QVBoxLayout>

using namespace quillmere;

// Registers the enum with the meta-type system so it can be a QTest data column and be read back
// by QFETCH.
Q_DECLARE_METATYPE(quillmere::LogoSize)

class TestLogoView : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<LogoSize>("size");
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("inset");
        // In every row the expected radius is 0.3 of the side (24 × 0.3 = 7.2), and the inset
        // grows by 1.5 for each 10 pt of side.
        QTest::newRow("sm") << LogoSize::sm << 24 << 7.2 << 4.75;
        QTest::newRow("md") << LogoSize::md << 34 << 10.2 << 6.25;
        QTest::newRow("lg") << LogoSize::lg << 44 << 13.2 << 7.75;
    }

    // The tile keeps its side whatever room the layout offers.
    void sizes()
    {
        QFETCH(LogoSize, size);
        QFETCH(int, side);
        QFETCH(qreal, radius);
        QFETCH(qreal, inset);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *logo = new LogoView(size);
        layout->addWidget(logo);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(logo->size(), QSize(side, side));
        // The radius is compared with a tolerance because a product such as 0.3 × 24 need not land
        // exactly on the literal 7.2. The quarter-point insets are exact in binary and are
        // compared directly.
        QVERIFY(qAbs(LogoView::cornerRadius(size) - radius) < 1e-9);
        QCOMPARE(LogoView::glyphInset(size), inset);
        // Shrinking the window far below the tile must leave the tile at its side, so the layout
        // cannot squeeze it.
        window.resize(10, 10);
        QCOMPARE(logo->size(), QSize(side, side));
    }

    void workedExample()
    {
        // Traced: the md side of 34 minus twice the 6.25 inset gives a 21.5 glyph side. Then 21.5
        // × 0.09140625 = 1.965234375 is the stroke width, and the glyph rectangle starts at the
        // inset.
        LogoView logo(LogoSize::md, 0, 0.09140625);
        QCOMPARE(logo.glyphSide(), 21.5);
        QCOMPARE(logo.glyphStrokeWidth(), 1.965234375);
        QCOMPARE(logo.glyphRect(), QRectF(6.25, 6.25, 21.5, 21.5));
    }

    // The stroke width is the glyph side times the third argument, raised to 1.0 when the product
    // is smaller. For sm the glyph side is 24 − 2 × 4.75 = 14.5.
    void strokeNeverBelowOnePoint()
    {
        LogoView logo(LogoSize::sm, 0, 0.02); // 0.02 x 14.5 = 0.29
        QCOMPARE(logo.glyphStrokeWidth(), 1.0);
    }

    // A positive adjustment shrinks the glyph by twice its value, still centred.
    void insetAdjustment()
    {
        LogoView plain(LogoSize::lg);
        LogoView inset(LogoSize::lg, 3);
        // lg: the plain glyph side is 44 − 2 × 7.75 = 28.5. Adjusting by 3 moves the padding to
        // 7.75 + 3 = 10.75 and the side to 22.5, and both glyphs stay centred on 22, half of 44.
        QCOMPARE(plain.glyphSide() - inset.glyphSide(), 6.0);
        QCOMPARE(inset.glyphRect().center(), QPointF(22, 22));
        QCOMPARE(plain.glyphRect().center(), QPointF(22, 22));
        QCOMPARE(inset.glyphPadding(), 10.75);
    }

    // One open subpath: a move, a line, a curve, a line, then six curves, all within
    // 0.24 to 0.77 of the square.
    void glyphStructure()
    {
        const QRectF square(10, 20, 100, 100);
        const QPainterPath path = LogoGlyphShape().path(square);
        QList<QPainterPath::ElementType> kinds;
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto e = path.elementAt(i);
            // Each cubic curve is one CurveToElement followed by two CurveToDataElement control
            // points. Only the commands are collected, but every point, control points included,
            // goes through the bounds check.
            if (e.type != QPainterPath::CurveToDataElement)
                kinds << e.type;
            const qreal fx = (e.x - square.left()) / square.width();
            const qreal fy = (e.y - square.top()) / square.height();
            QVERIFY2(fx >= 0.24 - 1e-9 && fx <= 0.77 + 1e-9, qPrintable(QString::number(fx)));
            QVERIFY2(fy >= 0.24 - 1e-9 && fy <= 0.77 + 1e-9, qPrintable(QString::number(fy)));
        }
        using T = QPainterPath::ElementType;
        const QList<T> expected = {T::MoveToElement,  T::LineToElement,  T::CurveToElement, T::LineToElement,
                                   T::CurveToElement, T::CurveToElement, T::CurveToElement, T::CurveToElement,
                                   T::CurveToElement, T::CurveToElement};
        QCOMPARE(kinds, expected);
        const auto first = path.elementAt(0);
        const auto last = path.elementAt(path.elementCount() - 1);
        QVERIFY(QPointF(first.x, first.y) != QPointF(last.x, last.y)); // open: both round caps show
    }

    // The glyph is fitted to its rectangle: a wider one stretches it along x only.
    void glyphStretches()
    {
        // Doubling only the width must double every x, control points included, and leave each y
        // unchanged. An equal element count means both paths have the same sequence.
        const QPainterPath square = LogoGlyphShape().path(QRectF(0, 0, 100, 100));
        const QPainterPath wide = LogoGlyphShape().path(QRectF(0, 0, 200, 100));
        QCOMPARE(square.elementCount(), wide.elementCount());
        for (int i = 0; i < square.elementCount(); ++i) {
            QCOMPARE(wide.elementAt(i).x, square.elementAt(i).x * 2);
            QCOMPARE(wide.elementAt(i).y, square.elementAt(i).y);
        }
    }

    void glyphViewKeepsItsInputs()
    {
        LogoGlyphView glyph(21.5, tokens::textPrimary(), 1.5);
        QCOMPARE(glyph.glyphSize(), 21.5);
        QCOMPARE(glyph.strokeWidth(), 1.5);
        // The widget takes a whole-pixel square, 22 for the 21.5 glyph side.
        QCOMPARE(glyph.size(), QSize(22, 22));
    }
};

QUILLMERE_TEST_MAIN(TestLogoView)
#include "tst_logoview.moc"
