#include "TestSupport.h"
#include "components/ApplicationFilters.h"
#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsSwitch.h"
#include "onboarding/CameraRowView.h"
#include "settings/home/GetStartedCard.h"
#include "settings/models/MenuPillButton.h"
#include "settings/models/ModelCardView.h"
#include "settings/models/ModelsPageView.h"
#include "settings/shell/TitlebarAccessories.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <thread>

using namespace quillmere;

class TestButtonStyles : public QObject
{
    Q_OBJECT

private:
    static qreal advance(const QFont &font, const QString &text) { return QFontMetricsF(font).horizontalAdvance(text); }

    // Each kind of button of the application: ours on the clickable surface, the cards
    // and switches made on QAbstractButton, and Qt's push button.
    static const QStringList &buttonKinds()
    {
        static const QStringList kinds{QStringLiteral("primary button"), QStringLiteral("model card"),
                                       QStringLiteral("switch"),         QStringLiteral("title-bar button"),
                                       QStringLiteral("push button"),    QStringLiteral("camera row")};
        return kinds;
    }

    struct MadeButton {
        QWidget *widget; // what goes into the window: the button or what holds it
        QAbstractButton *button;
    };

    static MadeButton makeButton(const QString &kind)
    {
        if (kind == QLatin1String("model card")) {
            auto *card = new ModelCardView(modelCatalogue().first());
            return {card, card};
        }
        if (kind == QLatin1String("switch")) {
            auto *toggle = new SettingsSwitch(QStringLiteral("Share analytics"));
            return {toggle, toggle};
        }
        if (kind == QLatin1String("title-bar button")) {
            auto *capsule = new TitlebarUpdateButtonContent(true, QStringLiteral("Update"), true);
            return {capsule, capsule};
        }
        if (kind == QLatin1String("push button")) {
            auto *card = new GetStartedCard;
            return {card, card->editShortcutsButton()};
        }
        if (kind == QLatin1String("camera row")) {
            auto *row = new CameraRowView(44);
            row->setLabel(QStringLiteral("Integrated Camera"));
            return {row, row};
        }
        auto *button = new PrimaryButton(QStringLiteral("Save"), 22);
        return {button, button};
    }

    // The inputs that click every kind: a mouse click, Space, and Return, which does on a
    // focused button what Space does.
    static QList<int> clickingInputs(const QString &) { return {0, int(Qt::Key_Space), int(Qt::Key_Return)}; }

    // A press, a move off the button and back onto it, a release.
    static constexpr int kDraggedOffAndBack = -1;

    static QString inputName(int input)
    {
        switch (input) {
        case 0:
            return QStringLiteral("mouse");
        case kDraggedOffAndBack:
            return QStringLiteral("mouse dragged off and back");
        case Qt::Key_Space:
            return QStringLiteral("space");
        default:
            return QStringLiteral("return");
        }
    }

    // Counts a widget's paints, and whether a button was down for the last one.
    class PaintWatch : public QObject
    {
    public:
        explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
        int paints = 0;
        int paintsDown = 0;
        bool lastPaintDown = false;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                auto *button = qobject_cast<QAbstractButton *>(watched);
                lastPaintDown = button && button->isDown();
                ++paints;
                paintsDown += lastPaintDown ? 1 : 0;
            }
            return false;
        }
    };

private slots:
    // Return acts as Space on buttons through the filter main installs.
    void initTestCase() { quillmere::applicationfilters::install(); }
    void continuousCorners_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("button") << QRectF(0, 0, 156, 32) << 6.0;
        QTest::newRow("card") << QRectF(10, 20, 300, 120) << 8.0;
        QTest::newRow("logo tile") << QRectF(0, 0, 44, 44) << 13.2;
        QTest::newRow("radius larger than fits") << QRectF(0, 0, 40, 12) << 30.0;
    }

    // The shape fills its rectangle exactly, edge midpoints included, and cuts every
    // corner: no point outside the rectangle, the corners themselves outside.
    void continuousCorners()
    {
        QFETCH(QRectF, rect);
        QFETCH(qreal, radius);
        const QPainterPath path = continuousRoundedRect(rect, radius);
        QVERIFY(qAbs(path.boundingRect().left() - rect.left()) < 1e-9);
        QVERIFY(qAbs(path.boundingRect().right() - rect.right()) < 1e-9);
        QVERIFY(qAbs(path.boundingRect().top() - rect.top()) < 1e-9);
        QVERIFY(qAbs(path.boundingRect().bottom() - rect.bottom()) < 1e-9);
        QVERIFY(path.contains(rect.center()));
        const qreal e = 0.01;
        QVERIFY(path.contains(QPointF(rect.center().x(), rect.top() + e)));
        QVERIFY(path.contains(QPointF(rect.center().x(), rect.bottom() - e)));
        QVERIFY(path.contains(QPointF(rect.left() + e, rect.center().y())));
        QVERIFY(path.contains(QPointF(rect.right() - e, rect.center().y())));
        const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
        const qreal in = r * 0.2; // inside the square of the corner, outside the curve
        for (QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
            const QPointF towardCentre((rect.center().x() > corner.x() ? in : -in),
                                       (rect.center().y() > corner.y() ? in : -in));
            QVERIFY2(!path.contains(corner + towardCentre), "a corner is not cut");
        }
    }

    // A continuous corner eases off the edge over about 1.53 radii and passes close to
    // where a circular arc of the same radius would cross the diagonal.
    void continuousCornerShape()
    {
        const QPainterPath path = continuousRoundedRect(QRectF(0, 0, 100, 100), 10);
        QVERIFY(path.contains(QPointF(15.5, 0.01))); // straight edge
        QVERIFY(!path.contains(QPointF(8, 0.3)));    // already curving away
        QVERIFY(path.contains(QPointF(3.5, 3.5)));   // circle's diagonal point is 2.93
        QVERIFY(!path.contains(QPointF(2.6, 2.6)));
        QVERIFY(continuousRoundedRect(QRectF(0, 0, 10, 10), 0).contains(QPointF(0.1, 0.1)));
        QVERIFY(continuousRoundedRect(QRectF(), 4).isEmpty());
    }

    void primaryGeometry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("padding");
        QTest::newRow("Try calibration again") << "Try calibration again" << 28.0;
        QTest::newRow("Start calibration") << "Start calibration" << 20.0;
        QTest::newRow("Next") << "Next" << 22.0;
        QTest::newRow("ampersand") << "Save & Close" << 22.0;
    }

    // Width is the label plus the padding on both sides; height is 32 whatever room the
    // layout offers.
    void primaryGeometry()
    {
        QFETCH(QString, text);
        QFETCH(qreal, padding);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new PrimaryButton(text, padding);
        layout->addWidget(button);
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QFont font = tokens::systemFont(13, QFont::Medium);
        QCOMPARE(button->font(), font);
        QCOMPARE(button->sizeHint().width(), int(std::ceil(advance(font, text) + 2 * padding)));
        QCOMPARE(button->height(), 32);
        QCOMPARE(button->width(), button->sizeHint().width());
    }

    void primaryPaddingAddsTwiceItsValue()
    {
        PrimaryButton narrow(QStringLiteral("Save"), 0);
        PrimaryButton wide(QStringLiteral("Save"), 28);
        QCOMPARE(wide.sizeHint().width() - narrow.sizeHint().width(), 56);
        wide.setHorizontalPadding(22);
        QCOMPARE(wide.sizeHint().width() - narrow.sizeHint().width(), 44);
    }

    // The two colours always change together.
    void primaryEnabledSwapsBothColours()
    {
        PrimaryButton button(QStringLiteral("Next"), 22);
        QCOMPARE(button.foregroundColor(), tokens::appBackground());
        QCOMPARE(button.backgroundColor(), tokens::textPrimary());
        button.setEnabled(false);
        QCOMPARE(button.foregroundColor(), tokens::textTertiary());
        QCOMPARE(button.backgroundColor(), tokens::surfaceRaised());
        button.setEnabled(true);
        QCOMPARE(button.foregroundColor(), tokens::appBackground());
        QCOMPARE(button.backgroundColor(), tokens::textPrimary());
    }

    void outlinedGeometry()
    {
        OutlinedButton button(QStringLiteral("Back"));
        const QFont font = tokens::systemFont(12, QFont::Medium);
        QCOMPARE(button.font(), font);
        QCOMPARE(button.sizeHint(), QSize(int(std::ceil(advance(font, QStringLiteral("Back")) + 28)), 30));
        QCOMPARE(button.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    void clicksAndKeys_data()
    {
        QTest::addColumn<bool>("outlined");
        QTest::newRow("primary") << false;
        QTest::newRow("outlined") << true;
    }

    // A click, Space, Return and Enter each click once; a disabled button takes none.
    void clicksAndKeys()
    {
        QFETCH(bool, outlined);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        StyledButton *button = outlined ? static_cast<StyledButton *>(new OutlinedButton(QStringLiteral("Cancel")))
                                        : new PrimaryButton(QStringLiteral("Save"), 22);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QAbstractButton::clicked);

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.count(), 2);
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_COMPARE(clicked.count(), 3);
        QTest::keyClick(button, Qt::Key_Enter);
        QTRY_COMPARE(clicked.count(), 4);

        button->setEnabled(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.count(), 4);
    }

    void pressAndReleaseDrawn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("input");
        for (const QString &kind : buttonKinds()) {
            const QList<int> inputs = clickingInputs(kind) << kDraggedOffAndBack;
            for (int input : inputs)
                QTest::addRow("%s, %s", qPrintable(kind), qPrintable(inputName(input))) << kind << input;
        }
    }

    // Every kind is drawn down while it is held, by the pointer or a key, and up once the
    // click is done, with what the click changed.
    void pressAndReleaseDrawn()
    {
        QFETCH(QString, kind);
        QFETCH(int, input);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        const MadeButton made = makeButton(kind);
        QAbstractButton *button = made.button;
        auto *label = new QLabel(QStringLiteral("before"));
        layout->addWidget(made.widget);
        layout->addWidget(label);
        PaintWatch watch(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(watch.paints > 0);
        connect(button, &QAbstractButton::clicked, label, [label] { label->setText(QStringLiteral("after")); });
        button->setFocus();
        const QPoint centre = button->rect().center();

        watch.paints = 0;
        // Return as Space: down while held, up with the click as it is released.
        const bool mouse = input == 0 || input == kDraggedOffAndBack;
        if (mouse)
            QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre);
        else
            QTest::keyPress(button, Qt::Key(input));
        QVERIFY(button->isDown());
        QTRY_VERIFY(watch.paintsDown > 0);
        if (input == kDraggedOffAndBack) {
            // Up where the pointer leaves the button, down again where it comes back.
            watch.paints = 0;
            QTest::mouseMove(button, QPoint(-6, -6));
            QTRY_VERIFY(!button->isDown());
            QTRY_VERIFY(watch.paints > 0 && !watch.lastPaintDown);
            QTest::mouseMove(button, centre);
            QTRY_VERIFY(button->isDown());
            QTRY_VERIFY(watch.lastPaintDown);
        }
        QCOMPARE(label->text(), QStringLiteral("before"));
        watch.paints = 0;
        if (mouse)
            QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, centre);
        else
            QTest::keyRelease(button, Qt::Key(input));
        QTRY_COMPARE(label->text(), QStringLiteral("after"));
        QVERIFY(!button->isDown());
        QTRY_VERIFY(watch.paints > 0 && !watch.lastPaintDown);
    }

    void buttonGoneInItsClickHandler_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("gone");
        for (const QString &kind : {QStringLiteral("primary button"), QStringLiteral("push button")}) {
            for (int input : clickingInputs(kind)) {
                for (const QString &gone :
                     {QStringLiteral("hide"), QStringLiteral("deleteLater"), QStringLiteral("delete")})
                    QTest::addRow("%s, %s, %s", qPrintable(kind), qPrintable(inputName(input)), qPrintable(gone))
                        << kind << input << gone;
            }
        }
    }

    // A click that hides or deletes its own button (a control taken out of the title bar,
    // a row removed) ends cleanly; a hidden one comes back with its updates and up.
    void buttonGoneInItsClickHandler()
    {
        QFETCH(QString, kind);
        QFETCH(int, input);
        QFETCH(QString, gone);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        const MadeButton made = makeButton(kind);
        QPointer<QAbstractButton> button = made.button;
        QPointer<QWidget> holder = made.widget;
        auto *label = new QLabel(QStringLiteral("before"));
        layout->addWidget(made.widget);
        layout->addWidget(label);
        PaintWatch labelPaints(label);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        connect(button, &QAbstractButton::clicked, &window, [&] {
            labelPaints.paints = 0;
            label->setText(QStringLiteral("after"));
            if (gone == QLatin1String("hide"))
                button->hide();
            else if (gone == QLatin1String("deleteLater"))
                holder->deleteLater();
            else
                delete holder;
        });
        button->setFocus();

        if (input == 0)
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        else
            QTest::keyClick(button, Qt::Key(input));
        QTRY_COMPARE(label->text(), QStringLiteral("after"));
        QTRY_VERIFY(labelPaints.paints > 0);
        if (gone != QLatin1String("hide")) {
            QTRY_VERIFY(!button);
            return;
        }
        QVERIFY(!button->isDown());
        PaintWatch paints(button);
        button->show();
        QTRY_VERIFY(paints.paints > 0);
        QVERIFY(!paints.lastPaintDown);
    }

    // A press that opens a menu runs the menu's own event loop: the button is drawn
    // pressed while its menu is open, not only once it closes.
    void menuButtonDrawnPressedWhileItsMenuIsOpen()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new MenuPillButton(QStringLiteral("Automatic"), true, ModelsPageView::kIdleControlWidth);
        QMenu menu;
        menu.addAction(QStringLiteral("Automatic"));
        menu.addAction(QStringLiteral("Always"));
        button->setMenu(&menu);
        layout->addWidget(button);
        PaintWatch watch(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(watch.paints > 0);

        bool drawnPressedWhileOpen = false;
        // Runs inside the menu's loop, which the press below enters.
        QTimer::singleShot(0, &menu, [&] {
            drawnPressedWhileOpen = QTest::qWaitFor([&] { return menu.isVisible() && watch.paintsDown > 0; });
            menu.close();
        });
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QVERIFY(drawnPressedWhileOpen);
        QTRY_VERIFY(!button->isDown() && !watch.lastPaintDown);
    }

    // Press and hover are the button's own state; a disabled button shows neither.
    void pressAndHover()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new PrimaryButton(QStringLiteral("Save"), 22);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(button->isDown());
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(!button->isDown());

        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QTest::mouseMove(&window, QPoint(1, 1));
        QTRY_VERIFY(!button->isHovered());
    }

    // A button enabled while the pointer rests on it (the "Next" button once every
    // permission is granted) shows its hover at once, without the pointer moving; one
    // the pointer left while it was disabled shows none.
    void hoverComesBackWhenReEnabled()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new PrimaryButton(QStringLiteral("Next"), 22);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        button->setEnabled(false);
        QVERIFY(!button->isHovered());
        button->setEnabled(true);
        QVERIFY(button->isHovered());
        // ... and none when the pointer left while it was disabled.
        button->setEnabled(false);
        QTest::mouseMove(&window, QPoint(1, 1));
        QTRY_VERIFY(!button->underMouse());
        button->setEnabled(true);
        QVERIFY(!button->isHovered());
    }

    void accessibleNameIsTheText()
    {
        PrimaryButton button(QStringLiteral("Start calibration"), 20);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Start calibration"));
        QCOMPARE(iface->role(), QAccessible::Button);
        button.setLabel(QStringLiteral("Help & Updates"));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Help & Updates"));
    }

    // The outlined button never dims its text for a disabled state.
    void outlinedTextStaysPrimaryWhenDisabled()
    {
        OutlinedButton button(QStringLiteral("Open reports folder"));
        QCOMPARE(button.foregroundColor(), tokens::textPrimary());
        button.setEnabled(false);
        QCOMPARE(button.foregroundColor(), tokens::textPrimary());
        QCOMPARE(button.sizeHint().height(), 30);
    }

    // The card wraps content without padding and keeps it inside its bounds.
    // The hairline's ring is kept per card size: a card drawn after cards of other sizes,
    // here or elsewhere, gets the ring a thread that never drew a card gives it.
    void cardStrokeAfterOtherSizes()
    {
        const auto draw = [](const QList<QRectF> &cards) {
            QImage image(QSize(420, 320), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            for (const QRectF &card : cards)
                buttonstyles::settingsCardSurfaceStroke(painter, card);
            return image;
        };
        const QList<QRectF> cards{QRectF(0, 0, 240, 120), QRectF(20, 30, 240, 120), QRectF(10, 10, 400, 300),
                                  QRectF(5, 150, 120, 40), QRectF(0, 200, 240, 60)};
        QList<QImage> fresh;
        for (const QRectF &card : cards) {
            std::thread painter([&] { fresh.append(draw({card})); });
            painter.join();
        }
        // Every size in this thread's keeping first, then each card again on its own.
        draw(cards);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const QImage again = draw({cards[i]});
            QVERIFY2(again == fresh[i], qPrintable(QStringLiteral("card %1").arg(i)));
            QVERIFY(qAlpha(again.pixel(cards[i].toRect().center().x(), cards[i].toRect().top())) > 0);
        }
    }

    void cardSurfaceHoldsContent()
    {
        auto *content = new QLabel(QStringLiteral("row"));
        std::unique_ptr<SettingsCardSurface> card(settingsCardSurface(content));
        QCOMPARE(content->parentWidget(), card.get());
        card->resize(300, 80);
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(card.get()));
        QCOMPARE(content->geometry(), card->rect());
        // Cut to its rounded shape: the corner pixel is outside, the edges' middles inside.
        QVERIFY(!card->mask().isEmpty());
        QVERIFY(!card->mask().contains(QPoint(0, 0)));
        QVERIFY(card->mask().contains(QPoint(150, 0)));
        QVERIFY(card->mask().contains(QPoint(0, 40)));
    }

    // A child that fills the card edge to edge is cut along the corner curve, also
    // when the card is drawn as part of its window. Only coverage is looked at: the
    // corner of the card must be left clear, its middle covered by the child.
    void cardClipsChildrenToItsCorners()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        auto *child = new QWidget;
        child->setAutoFillBackground(true);
        QPalette p = child->palette();
        p.setColor(QPalette::Window, Qt::white);
        child->setPalette(p);
        child->setFixedHeight(40);
        layout->addWidget(settingsCardSurface(new QLabel(QStringLiteral("first card"))));
        SettingsCardSurface *card = settingsCardSurface(child);
        layout->addWidget(card);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(child->geometry(), card->rect());

        QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        window.setAutoFillBackground(false);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QPoint origin = card->mapTo(&window, QPoint(0, 0)) * 2;
        const QSize size = card->size() * 2;
        for (QPoint corner : {origin, origin + QPoint(size.width() - 1, 0), origin + QPoint(0, size.height() - 1),
                              origin + QPoint(size.width() - 1, size.height() - 1)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        QCOMPARE(qAlpha(image.pixel(origin + QPoint(size.width() / 2, size.height() / 2))), 255);
        QCOMPARE(qAlpha(image.pixel(origin + QPoint(size.width() / 2, 2))), 255);
    }
};

QUILLMERE_TEST_MAIN(TestButtonStyles)
#include "tst_buttonstyles.moc"
