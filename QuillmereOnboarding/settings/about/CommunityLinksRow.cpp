/*
 * Lays out the community links as a centered row of three narrow buttons, each an icon on a
 * rounded tile above a caption. CommunityIcon loads a bundled PNG by name when it is built and, if
 * that gives no image, paints with a fallback callback instead; CommunityTile only paints the tile
 * behind it. Each icon is made without a parent and reparented into its tile by
 * communityLinkButton, and a click on a button emits linkRequested with that button's own address.
 */
#include "settings/about/CommunityLinksRow.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/TokenLabel.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/SharedPaths.h"
#include "settings/about/AboutPageRow.h"
#include "settings/about/AboutPageTexts.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {

namespace aboutpage {

namespace {

class CommunityTile : public QWidget
{
public:
    explicit CommunityTile(QWidget *parent)
        : QWidget(parent)
    {
        // A 24-pixel tile that ignores the mouse, so a click on it reaches the button underneath.
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 0.375 inset is half the 0.75-pixel pen width, so the stroke stays inside the
        // 24-pixel square.
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 7);
        painter.fillPath(shape, tokens::whiteWithOpacity(0.05));
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.14), 0.75));
    }
};

// A community link: its icon on a tile over its title; the caller connects `clicked`.
PlainButton *communityLinkButton(const QString &title, CommunityIcon *icon)
{
    auto *button = new PlainButton;
    button->setObjectName(title);
    button->setAccessibleName(title);
    // A fixed 62-pixel width gives every link the same slot, with its caption centered under the
    // tile.
    button->setFixedWidth(62);
    auto *stack = new QVBoxLayout(button);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(4);
    auto *tile = new CommunityTile(button);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // The icon arrives without a parent; setParent hands its ownership to the tile.
    icon->setParent(tile);
    tileLayout->addWidget(icon, 0, Qt::AlignCenter);
    stack->addWidget(tile, 0, Qt::AlignHCenter);
    QLabel *label = makeTokenLabel(title, captionSemibold(), tokens::textSecondary(), button);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(label);
    return button;
}

} // namespace

CommunityIcon::CommunityIcon(const QString &imageName, qreal imageSide,
                             std::function<void(QPainter &, const QRectF &)> fallback, QWidget *parent)
    : QWidget(parent)
    , m_imageSide(imageSide)
    , m_fallback(std::move(fallback))
{
    // The icon is always 13 by 13; the image side passed in only sizes the drawn image inside that
    // square.
    setFixedSize(13, 13);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty image name skips loading, so such an icon always paints its fallback.
    if (!imageName.isEmpty()) {
        if (const auto path = paths::resourceURL(imageName, QStringLiteral("png"))) {
            QImageReader reader(*path);
            m_image = reader.read();
        }
    }
    // The object name records which way the icon draws, such as "discord-image" or
    // "symbol-fallback".
    setObjectName((imageName.isEmpty() ? QStringLiteral("symbol") : imageName) +
                  (m_image.isNull() ? QStringLiteral("-fallback") : QStringLiteral("-image")));
}

void CommunityIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        // The image is centered in the 13-pixel square: a side of 12 gives an offset of 0.5 on
        // each axis, so the target is (0.5, 0.5, 12, 12).
        const QRectF target((13 - m_imageSide) / 2, (13 - m_imageSide) / 2, m_imageSide, m_imageSide);
        painter.drawImage(target, m_image);
    } else {
        // The fallback gets the whole 13-by-13 rectangle, not the image-sized one.
        m_fallback(painter, QRectF(rect()));
    }
}

} // namespace aboutpage

using namespace aboutpage;

CommunityLinksRow::CommunityLinksRow(QWidget *parent)
    : QWidget(parent)
{
    auto *links = new QHBoxLayout(this);
    links->setContentsMargins(tokens::kCardRowInset, 4, tokens::kCardRowInset, 6);
    links->setSpacing(8);
    // Stretches before the first link and after the last one keep the buttons centered in the row.
    links->addStretch(1);
    const auto addLink = [this, links](const QString &title, CommunityIcon *icon, const QString &address) {
        PlainButton *button = communityLinkButton(title, icon);
        // The address is captured by value, so each button keeps emitting its own address after
        // addLink returns.
        connect(button, &QAbstractButton::clicked, this, [this, address] { emit linkRequested(address); });
        links->addWidget(button);
    };
    // The chat link falls back to a system chat-bubble symbol when no "discord" image loads.
    addLink(QStringLiteral("Discord"),
            new CommunityIcon(
                QStringLiteral("discord"), 13,
                [](QPainter &p, const QRectF &r) {
                    platform::SystemSymbols::paint(p, r, QStringLiteral("bubble.left.and.bubble.right.fill"), 11,
                                                   QFont::DemiBold, Qt::white);
                },
                nullptr),
            about::communityChatAddress());
    // The social link's fallback draws a heavy white "X" letter.
    addLink(QStringLiteral("X"),
            new CommunityIcon(
                QStringLiteral("x"), 12,
                [](QPainter &p, const QRectF &r) {
                    p.setFont(tokens::systemFont(11, QFont::Black));
                    p.setPen(Qt::white);
                    p.drawText(r, Qt::AlignCenter, QStringLiteral("X"));
                },
                nullptr),
            about::socialPageAddress());
    // With an empty image name the website icon never loads an image and always draws the globe
    // symbol.
    addLink(QStringLiteral("Website"),
            new CommunityIcon(
                QString(), 12,
                [](QPainter &p, const QRectF &r) {
                    platform::SystemSymbols::paint(p, r, QStringLiteral("globe"), 12, QFont::DemiBold, Qt::white);
                },
                nullptr),
            about::websiteAddress());
    links->addStretch(1);
}

} // namespace quillmere
