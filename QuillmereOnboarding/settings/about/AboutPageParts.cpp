/*
 * Builds the about page's reusable widgets: a button sized by its layout that paints only a focus
 * ring, a pill-shaped update button, a framed chip label, a small icon showing a bundled image or
 * a drawn fallback, and helpers that assemble icon, title and detail rows. Both row helpers share
 * fillRow, which lays out the icon and text and returns the row's horizontal layout so the caller
 * can append an arrow or a switch. Child labels and icons ignore the mouse, so clicks reach the
 * enclosing button.
 */
#include "settings/about/AboutPageParts.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSwitch.h"
#include "components/SymbolLabel.h"
#include "components/TokenLabel.h"
#include "runtime_files/SharedPaths.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere::aboutpage {

namespace {

// The Ignored horizontal policy lets a long detail shrink with the row instead of widening it;
// mouse transparency passes clicks on to the row.
QLabel *detailLabel(const QString &text, QWidget *parent)
{
    QLabel *label = makeTokenLabel(text, tokens::rowDetailFont(), tokens::textTertiary(), parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A faint 24-by-24 rounded square drawn behind each community icon; it ignores the mouse so the
// surrounding button takes the click.
class CommunityTile : public QWidget
{
public:
    explicit CommunityTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 0.375 inset is half of the 0.75 pen width, which keeps the stroke inside the widget
        // instead of clipped at its edges.
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 7);
        painter.fillPath(shape, tokens::whiteWithOpacity(0.05));
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.14), 0.75));
    }
};

} // namespace

QFont captionSemibold()
{
    QFont font = tokens::captionFont();
    // The same font is used to measure text in UpdateActionButton::sizeHint and to paint it, so
    // the measured and drawn widths agree.
    font.setWeight(QFont::DemiBold);
    return font;
}

PlainButton::PlainButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A button's background role would make the labels inside draw in ButtonText.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
}

QSize PlainButton::sizeHint() const
{
    // Sizes come from the layout that fillRow or communityLinkButton installs; without a layout
    // the hint is an invalid QSize.
    return layout() ? layout()->sizeHint() : QSize();
}

QSize PlainButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

void PlainButton::paintEvent(QPaintEvent *)
{
    // Paints nothing but the focus ring; the button's whole look comes from its child widgets.
    if (!focusring::isVisible(this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens::withOpacity(tokens::accentBlue(), 0.9), 2));
    // The 1-pixel inset keeps the 2-pixel pen inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

UpdateActionButton::UpdateActionButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void UpdateActionButton::setActivity(bool activity)
{
    m_activity = activity;
    // Schedules a repaint so the fill switches between the tint and the plain look.
    update();
}

QSize UpdateActionButton::sizeHint() const
{
    const QFontMetricsF metrics(captionSemibold());
    // Text width plus 16 pixels of padding, and height plus 4; text 60.3 wide and 14.2 tall gives
    // 77 by 19.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 16, int(std::ceil(metrics.height())) + 4);
}

void UpdateActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled wins over pressed: a disabled button stays at 0.5 opacity even while held down.
    if (!isEnabled())
        painter.setOpacity(0.5);
    else if (isDown())
        painter.setOpacity(0.7);
    const QRectF frame = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
    const QPainterPath shape = continuousRoundedRect(frame, 5);
    painter.fillPath(shape, m_activity ? tokens::withOpacity(SettingsSwitch::tintColor(), 0.8)
                                       : tokens::whiteWithOpacity(0.06));
    painter.strokePath(shape, QPen(tokens::whiteWithOpacity(m_activity ? 0.22 : 0.14), 0.75));
    painter.setFont(captionSemibold());
    painter.setPen(m_activity ? QColor(Qt::white) : tokens::textPrimary());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    if (focusring::isVisible(this)) {
        // Opacity goes back to 1 so the focus ring draws at full strength on a dimmed button.
        painter.setOpacity(1.0);
        buttonstyles::focusRing(painter, QRectF(rect()), 5);
    }
}

void ChipLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 5);
    painter.fillPath(shape, tokens::whiteWithOpacity(0.06));
    painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.14), 0.75));
    // The painter ends before QLabel paints, because QLabel::paintEvent opens its own painter on
    // this widget and a widget takes only one active painter at a time.
    painter.end();
    QLabel::paintEvent(event);
}

CommunityIcon::CommunityIcon(const QString &imageName, qreal imageSide,
                             std::function<void(QPainter &, const QRectF &)> fallback, QWidget *parent)
    : QWidget(parent)
    , m_imageSide(imageSide)
    , m_fallback(std::move(fallback))
{
    setFixedSize(13, 13);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With an empty name or no resource found, m_image stays null and paintEvent draws the
    // fallback instead.
    if (!imageName.isEmpty()) {
        if (const auto path = paths::resourceURL(imageName, QStringLiteral("png"))) {
            QImageReader reader(*path);
            m_image = reader.read();
        }
    }
    // The object name records which path was taken: an image named "chat" that loads gives
    // "chat-image", and an empty name gives "symbol-fallback".
    setObjectName((imageName.isEmpty() ? QStringLiteral("symbol") : imageName) +
                  (m_image.isNull() ? QStringLiteral("-fallback") : QStringLiteral("-image")));
}

void CommunityIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        // Centers the image in the fixed 13-pixel square; a side of 11 leaves a 1-pixel margin all
        // round.
        const QRectF target((13 - m_imageSide) / 2, (13 - m_imageSide) / 2, m_imageSide, m_imageSide);
        painter.drawImage(target, m_image);
    } else {
        // m_fallback is called without a check, so a null image needs a non-empty fallback
        // function.
        m_fallback(painter, QRectF(rect()));
    }
}

QHBoxLayout *fillRow(QWidget *row, const QString &symbol, const QString &title, QLabel **detailOut,
                     const QString &detail)
{
    // Rows are at least 42 pixels tall, with 12-pixel side margins and no spacing other than the
    // explicit gaps.
    row->setMinimumHeight(42);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 2, 12, 2);
    line->setSpacing(0);
    auto *icon = new SettingsIconView(symbol, tokens::textSecondary(), 15, SettingsIconStyle::glyph, row);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon, 0, Qt::AlignVCenter);
    line->addSpacing(9);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    QLabel *titleLabel = makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary(), row);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->addWidget(titleLabel);
    QLabel *detailText = detailLabel(detail, row);
    text->addWidget(detailText);
    // detailOut is optional: linkRow passes null, while switchRow forwards its caller's pointer.
    if (detailOut)
        *detailOut = detailText;
    // Stretch 1 gives the text column all spare width, pushing whatever the caller appends against
    // the right margin.
    line->addLayout(text, 1);
    line->addSpacing(8);
    return line;
}

PlainButton *linkRow(const QString &symbol, const QString &title, const QString &detail)
{
    auto *row = new PlainButton;
    QHBoxLayout *line = fillRow(row, symbol, title, nullptr, detail);
    line->addWidget(new SymbolLabel(QStringLiteral("arrow.up.right"), 10, QFont::Medium, tokens::textTertiary(), row),
                    0, Qt::AlignVCenter);
    return row;
}

QWidget *switchRow(const QString &symbol, const QString &title, const QString &detail, SettingsSwitch **switchOut,
                   QLabel **detailOut)
{
    auto *row = new QWidget;
    QHBoxLayout *line = fillRow(row, symbol, title, detailOut, detail);
    auto *frame = new QWidget(row);
    // A 42-pixel frame gives the switch column the same width in every row, with the toggle
    // right-aligned inside it.
    frame->setFixedWidth(42);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto *toggle = new SettingsSwitch(title, false, frame);
    frameLayout->addWidget(toggle, 0, Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(frame, 0, Qt::AlignVCenter);
    *switchOut = toggle;
    return row;
}

PlainButton *communityLinkButton(const QString &title, CommunityIcon *icon)
{
    auto *button = new PlainButton;
    button->setObjectName(title);
    button->setAccessibleName(title);
    button->setFixedWidth(62);
    auto *stack = new QVBoxLayout(button);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(4);
    auto *tile = new CommunityTile(button);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // The icon moves into the tile, whose layout centers the 13-pixel icon in the 24-pixel square.
    icon->setParent(tile);
    tileLayout->addWidget(icon, 0, Qt::AlignCenter);
    stack->addWidget(tile, 0, Qt::AlignHCenter);
    QLabel *label = makeTokenLabel(title, captionSemibold(), tokens::textSecondary(), button);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(label);
    return button;
}

} // namespace quillmere::aboutpage
