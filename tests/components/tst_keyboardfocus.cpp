#include "TestSupport.h"
#include "components/ApplicationFilters.h"
#include "components/FocusIntoView.h"
#include "components/FocusRing.h"
#include "components/TabOrder.h"

#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace quillmere;

namespace {

constexpr int kContentHeight = 2000;

// Where the widget shows in its scroll area's view, margin included.
bool shownWithMargin(const QScrollArea *area, const QWidget *widget)
{
    const QRect visible(-area->widget()->pos(), area->viewport()->size());
    const int m = focusintoview::kRingMargin;
    return visible.contains(QRect(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size()).adjusted(-m, -m, m, m));
}

// Remembers whether the widget was in view each time it painted.
class PaintWatch : public QObject
{
public:
    PaintWatch(QScrollArea *area, QWidget *widget)
        : m_area(area)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && static_cast<QWidget *>(watched)->hasFocus())
            paintsInView.append(shownWithMargin(m_area, static_cast<QWidget *>(watched)));
        return false;
    }
    QList<bool> paintsInView;

private:
    QScrollArea *m_area;
};

// A button outside a scroll area above a long column of buttons in it, one near the top,
// one near the bottom, in an active window.
struct ScrollScene {
    QWidget window;
    QPushButton *outside = nullptr;
    QScrollArea *area = nullptr;
    QWidget *content = nullptr;
    QPushButton *top = nullptr;
    QPushButton *bottom = nullptr;

    ScrollScene()
    {
        window.resize(300, 240);
        auto *layout = new QVBoxLayout(&window);
        outside = new QPushButton(QStringLiteral("outside"));
        layout->addWidget(outside);
        area = new QScrollArea;
        area->setFocusPolicy(Qt::NoFocus);
        area->setFixedHeight(160);
        content = new QWidget;
        content->setFixedSize(260, kContentHeight);
        top = new QPushButton(QStringLiteral("top"), content);
        top->setGeometry(10, 40, 100, 30);
        bottom = new QPushButton(QStringLiteral("bottom"), content);
        bottom->setGeometry(10, kContentHeight - 120, 100, 30);
        area->setWidget(content);
        layout->addWidget(area);
    }
    bool show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

class TestKeyboardFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { quillmere::applicationfilters::install(); }

    void focusedControlScrollsIntoView_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("scrolledToEnd");
        QTest::newRow("Backtab from outside the area") << QStringLiteral("backtab") << false;
        QTest::newRow("Tab from outside the area, scrolled away") << QStringLiteral("tab") << true;
        QTest::newRow("set by the program") << QStringLiteral("program") << false;
        QTest::newRow("a shortcut") << QStringLiteral("shortcut") << false;
        QTest::newRow("made and focused in one turn") << QStringLiteral("revealed") << false;
    }

    // Whatever moves the focus into the area, the view shows the control with room for its
    // ring before the control first paints focused.
    void focusedControlScrollsIntoView()
    {
        QFETCH(QString, how);
        QFETCH(bool, scrolledToEnd);
        ScrollScene scene;
        QVERIFY(scene.show());
        QScrollBar *bar = scene.area->verticalScrollBar();
        if (scrolledToEnd)
            bar->setValue(bar->maximum());
        scene.outside->setFocus(Qt::TabFocusReason);

        QWidget *target = scene.bottom;
        if (how == QLatin1String("backtab")) {
            QTest::keyClick(scene.outside, Qt::Key_Backtab);
        } else if (how == QLatin1String("tab")) {
            target = scene.top;
            QTest::keyClick(scene.outside, Qt::Key_Tab);
        } else if (how == QLatin1String("program")) {
            scene.bottom->setFocus(Qt::OtherFocusReason);
        } else if (how == QLatin1String("shortcut")) {
            scene.bottom->setFocus(Qt::ShortcutFocusReason);
        } else {
            // Content revealed: laid out only by the turn's layout requests.
            auto *column = new QVBoxLayout(scene.content);
            column->addStretch(1);
            auto *revealed = new QPushButton(QStringLiteral("revealed"));
            revealed->hide();
            column->addWidget(revealed);
            column->addSpacing(60);
            target = revealed;
            revealed->show();
            revealed->setFocus(Qt::OtherFocusReason);
        }
        const PaintWatch watch(scene.area, target);
        QVERIFY(target->hasFocus());
        QTRY_VERIFY(!watch.paintsInView.isEmpty());
        QVERIFY(watch.paintsInView.constFirst());
        QVERIFY(shownWithMargin(scene.area, target));
        // It scrolled only as far as needed: the control is not dragged to the middle.
        const QRect visible(-scene.content->pos(), scene.area->viewport()->size());
        const QRect placed(target->mapTo(scene.content, QPoint(0, 0)), target->size());
        QVERIFY2(qMin(qAbs(placed.top() - visible.top()), qAbs(visible.bottom() - placed.bottom())) <=
                     focusintoview::kRingMargin + 1,
                 qPrintable(QStringLiteral("%1 in %2..%3").arg(placed.top()).arg(visible.top()).arg(visible.bottom())));
    }

    // A click lands on what the user sees: the view stays put, so the release lands on the
    // control the press did.
    void clickedControlStaysWhereItIs()
    {
        ScrollScene scene;
        QVERIFY(scene.show());
        QScrollBar *bar = scene.area->verticalScrollBar();
        // The top button half under the view's top edge.
        bar->setValue(55);
        QVERIFY(!shownWithMargin(scene.area, scene.top));
        int clicks = 0;
        connect(scene.top, &QPushButton::clicked, this, [&] { ++clicks; });
        QTest::mouseClick(scene.top, Qt::LeftButton, {}, QPoint(50, 25));
        QVERIFY(scene.top->hasFocus());
        QCOMPARE(bar->value(), 55);
        QCOMPARE(clicks, 1);
    }

    // Tab goes through the owner's controls as they read, whatever order they were made
    // in: lines from the top, each from the left, a panel's controls after it, controls
    // revealed later right after the one that revealed them; round without end both ways.
    void tabFollowsTheReadingOrder()
    {
        QWidget window;
        window.resize(400, 400);
        auto *owner = new QWidget(&window);
        owner->setGeometry(0, 0, 400, 400);
        auto *grid = new QGridLayout(owner);
        // Made from the last to the first, so that Qt's own order would be the reverse.
        const auto button = [](const char *text, QWidget *parent) {
            return new QPushButton(QString::fromLatin1(text), parent);
        };
        QPushButton *d = button("d", owner);
        QPushButton *c = button("c", owner);
        QPushButton *b = button("b", owner);
        QPushButton *a = button("a", owner);
        grid->addWidget(a, 0, 0);
        grid->addWidget(b, 0, 1);
        // Side by side, "c" lower than the top of the taller "d": still one line.
        d->setMinimumHeight(c->sizeHint().height() + 10);
        grid->addWidget(c, 2, 0, Qt::AlignBottom);
        grid->addWidget(d, 2, 1);
        // Controls made after the rest, shown under the first line.
        auto *panel = new QWidget(owner);
        auto *panelLine = new QHBoxLayout(panel);
        QPushButton *p2 = button("p2", panel);
        QPushButton *p1 = button("p1", panel);
        panelLine->addWidget(p1);
        panelLine->addWidget(p2);
        grid->addWidget(panel, 1, 0, 1, 2);
        panel->hide();
        taborder::follow(owner, [owner] { return taborder::readingOrder(owner); });
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        owner->setFocus(Qt::OtherFocusReason);

        const auto walk = [&](Qt::Key key, int steps) {
            QStringList seen;
            for (int i = 0; i < steps; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
                seen << (focused ? focused->text() : QStringLiteral("?"));
                if (focused && !focusring::isVisible(focused))
                    seen << QStringLiteral("(no ring)");
            }
            return seen;
        };
        QCOMPARE(walk(Qt::Key_Tab, 5), QStringList({"a", "b", "c", "d", "a"}));
        // Shown while "a" has the focus: next after the line it sits under.
        panel->show();
        QCOMPARE(walk(Qt::Key_Tab, 6), QStringList({"b", "p1", "p2", "c", "d", "a"}));
        QCOMPARE(walk(Qt::Key_Backtab, 6), QStringList({"d", "c", "p2", "p1", "b", "a"}));
        // From the owner itself, Backtab starts at the end.
        owner->setFocus(Qt::OtherFocusReason);
        QCOMPARE(walk(Qt::Key_Backtab, 1), QStringList({"d"}));

        // The focused control hides: the focus goes on to the one that reads after it.
        p1->setFocus(Qt::TabFocusReason);
        panel->hide();
        QCOMPARE(QApplication::focusWidget(), c);
    }
};

QUILLMERE_TEST_MAIN(TestKeyboardFocus)
#include "tst_keyboardfocus.moc"
