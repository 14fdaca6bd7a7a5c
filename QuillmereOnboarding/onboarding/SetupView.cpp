/*
 * Builds the onboarding setup page: an introduction card with title, description and a zone-grid
 * illustration; a permissions card with microphone, camera and accessibility mini-cards; and a
 * footer with a status line and a Next button. The PermissionManager drives the page. Its
 * permissionsChanged signal, including after the background refresh requested whenever the
 * application becomes active, ends in syncFromPermissions, which sets the card states, the status
 * text and whether Next is enabled. Sizing lives in one place: setupLayoutFor turns the available
 * size into a SetupLayout, and applyLayout pushes it into spacers, margins, widths and box
 * directions at construction and on each resize. Card clicks call back into the manager or open
 * the privacy settings panes.
 */
#include "onboarding/SetupView.h"

#include "components/AccessibleValue.h"
#include "components/DesignTokens.h"
#include "components/LogoView.h"
#include "components/PermissionMiniCardView.h"
#include "components/PrimaryButton.h"
#include "components/SettingsCardSurface.h"
#include "components/TokenLabel.h"
#include "components/ZoneGridView.h"
#include "onboarding/CenteredColumn.h"
#include "onboarding/PermissionManager.h"
#include "onboarding/TextRunsLabel.h"
#include "platform/ProductTexts.h"
#include "platform/SystemSymbols.h"
#include "platform/UrlOpener.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace quillmere {
namespace {

// Below this height the spacing tightens into the compact layout.
constexpr qreal kCompactHeight = 600;
// Below this available width the permission cards stack vertically.
constexpr qreal kNarrowCardsWidth = 720;
// Content widths from this value up put the intro text beside the illustration; narrower ones
// stack them.
constexpr qreal kSideBySideIntroWidth = 700;
constexpr qreal kWideIntroWidth = 724; // above it the intro card gets its roomier padding
// The horizontal margin on each side of the page; it is subtracted twice from the width before the
// content width is clamped.
constexpr qreal kOuterPadding = 18;
constexpr qreal kFooterMinimumScale = 0.9;

// A small capsule: symbol and text on a raised fill with a border.
class SetupBadge : public QWidget
{
public:
    // The fixed size policy keeps the badge at its size hint; the text doubles as its accessible
    // name.
    SetupBadge(const QString &symbol, const QString &text, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_text(text)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(text);
    }

    QSize sizeHint() const override
    {
        // The width sums both horizontal paddings, the glyph, the gap and the text's advance. The
        // height is the taller of glyph and text line plus both vertical paddings, and both are
        // rounded up to whole pixels.
        const QFontMetricsF metrics(textFont());
        const qreal symbol = platform::SystemSymbols::glyphSide(kSymbolPoints);
        const qreal width = kPadH * 2 + symbol + kSpacing + metrics.horizontalAdvance(m_text);
        const qreal height = kPadV * 2 + std::max(symbol, metrics.height());
        return QSize(int(std::ceil(width)), int(std::ceil(height)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1-pixel border lands on whole pixels rather than straddling
        // them.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(tokens::withOpacity(tokens::controlBorder(), 0.9), 1));
        painter.setBrush(tokens::surfaceRaised());
        painter.drawRoundedRect(box, 6, 6);
        const qreal symbol = platform::SystemSymbols::glyphSide(kSymbolPoints);
        // The symbol sits at the left padding, centred vertically.
        const QRectF symbolFrame(kPadH, (height() - symbol) / 2, symbol, symbol);
        platform::SystemSymbols::paint(painter, symbolFrame, m_symbol, kSymbolPoints, QFont::DemiBold,
                                       tokens::textSecondary());
        painter.setFont(textFont());
        painter.setPen(tokens::textSecondary());
        // The text starts after the symbol plus the gap and is centred vertically over the full
        // height.
        painter.drawText(QRectF(symbolFrame.right() + kSpacing, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m_text);
    }

private:
    static constexpr qreal kSymbolPoints = 9;
    static constexpr qreal kPadH = 7;
    static constexpr qreal kPadV = 3;
    static constexpr qreal kSpacing = 4;
    static QFont textFont()
    {
        QFont font = tokens::captionFont();
        font.setWeight(QFont::Medium);
        return font;
    }
    QString m_symbol;
    QString m_text;
};

// The padding becomes the layout's margins, and the new widget takes over the layout; callers wrap
// the result in a card surface.
QWidget *makeCardContent(QBoxLayout *layout, int horizontalPadding, int verticalPadding)
{
    auto *content = new QWidget;
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    content->setLayout(layout);
    return content;
}

} // namespace

// Example: 800 by 560 with a 760 maximum. It is compact (560 < 600) with cards side by side (800 ≥
// 720), content width min(800 − 36, 760) = 760 and spacings 4/14/8. The intro sits side by side
// with horizontal padding 14 and vertical padding 8 because compact. The text column is min(250.8,
// 250) = 250 and the illustration 760 − 28 − 250 − 14 = 468.
SetupLayout setupLayoutFor(const QSizeF &available, qreal contentMaxWidth)
{
    SetupLayout l;
    const qreal w = available.width();
    const qreal h = available.height();
    l.compact = h < kCompactHeight;
    l.narrowCards = w < kNarrowCardsWidth;
    // Negative room left after the margins clamps to zero before the maximum applies.
    l.contentWidth = std::min(std::max(w - 2 * kOuterPadding, 0.0), contentMaxWidth);
    l.topSpacing = l.compact ? 4 : 8;
    l.bottomSpacing = l.compact ? 14 : 16;
    l.columnSpacing = l.compact ? 8 : 12;
    const qreal W = l.contentWidth;
    l.introSideBySide = W >= kSideBySideIntroWidth;
    l.introHorizontalPadding = W <= kWideIntroWidth ? 12 : 14;
    l.introVerticalPadding = (W <= kWideIntroWidth || l.compact) ? 8 : 12;
    // The text column is a third of the content width, held between 220 and 250.
    l.textColumnWidth = std::max(std::min(W * 0.33, 250.0), 220.0);
    // The illustration fills what remains after both paddings, the text column and the 14-point
    // gap, held between 320 and 500; the lower bound applies even when the content is narrower.
    l.illustrationWidth = std::max(std::min(W - 2 * l.introHorizontalPadding - l.textColumnWidth - 14, 500.0), 320.0);
    return l;
}

QColor SetupView::defaultIconColor()
{
    // The default icon tint: white at 86% opacity.
    return tokens::whiteWithOpacity(0.86);
}

SetupView::SetupView(PermissionManager *permissions, qreal contentMaxWidth, const QColor &iconColor, QWidget *parent)
    : QWidget(parent)
    , m_permissions(permissions)
    , m_contentMaxWidth(contentMaxWidth)
{
    m_outer = new QVBoxLayout(this);
    // Horizontal margins only; the vertical room comes from the two spacers.
    m_outer->setContentsMargins(int(kOuterPadding), 0, int(kOuterPadding), 0);
    m_outer->setSpacing(0);
    // Minimum lengths: a window too short for the column scrolls it rather than eating
    // the space above and below it.
    m_topSpacer = new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    // The initial lengths 8 and 16 match the non-compact values; applyLayout replaces them on
    // every resize.
    m_bottomSpacer = new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_outer->addItem(m_topSpacer);
    // The column sits in a CenteredColumn whose width applyLayout sets from the content width.
    m_holder = new CenteredColumn(m_column);
    m_outer->addWidget(m_holder);
    m_outer->addItem(m_bottomSpacer);

    // The cards go in the order introduction, permissions, footer; makeIntroduction and
    // makePermissions also store the members that applyLayout and syncFromPermissions use later.
    m_columnLayout->addWidget(settingsCardSurface(makeCardContent(makeIntroduction(), 14, 12)));

    m_columnLayout->addWidget(settingsCardSurface(makeCardContent(makePermissions(iconColor), 14, 12)));

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    m_status = new TextRunsLabel;
    m_status->setMinimumScale(kFooterMinimumScale);
    footer->addWidget(m_status, 1);
    m_next = new PrimaryButton(QStringLiteral("Next"), 22);
    // Next only re-emits as startCalibrationRequested; enabling it is left to syncFromPermissions.
    connect(m_next, &QAbstractButton::clicked, this, &SetupView::startCalibrationRequested);
    footer->addWidget(m_next);
    m_footerCard = settingsCardSurface(makeCardContent(footer, 14, 10));
    m_columnLayout->addWidget(m_footerCard);

    // Without a manager there is no connection: the cards keep their notDetermined state and Next
    // stays disabled.
    if (m_permissions)
        connect(m_permissions, &PermissionManager::permissionsChanged, this, &SetupView::syncFromPermissions);
    // Back from the system's settings, say. The scan the refresh makes is kept off the GUI
    // thread: the window's activation at start-up comes as its first frame is made.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only a visible page with a manager refreshes; other application states and a hidden page
        // are ignored.
        if (state == Qt::ApplicationActive && isVisible() && m_permissions)
            m_permissions->refreshPermissionsInBackground();
    });

    // Uses m_next, m_cards and m_status, so it runs only after every card and the footer exist;
    // applyLayout then sizes everything for the current size.
    syncFromPermissions();
    applyLayout(size());
}

// The logo and title over the description, beside the illustration.
QBoxLayout *SetupView::makeIntroduction()
{
    m_introText = new QWidget;
    auto *textLayout = new QVBoxLayout(m_introText);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(11);
    // Hidden from accessibility; the title label beside it carries the text.
    auto *logo = new LogoView(LogoSize::md, 0, 0.09140625);
    hideFromAccessibility(logo);
    titleRow->addWidget(logo, 0, Qt::AlignVCenter);
    titleRow->addWidget(makeTokenLabel(QStringLiteral("Speak to\nwhere you look"),
                                       tokens::systemFont(24, QFont::DemiBold), tokens::textPrimary()),
                        0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    textLayout->addLayout(titleRow);
    textLayout->addSpacing(12);
    m_description = makeTokenLabel(
        QStringLiteral("Quillmere \u2014 words appear where you look. Say \"Quillmere Send\" to submit. No keyboard "
                       "needed. Private by default."),
        tokens::systemFont(12.5, QFont::Normal), tokens::textSecondary());
    // Word wrap lets the fixed width set in applyLayout decide the description's height.
    m_description->setWordWrap(true);
    textLayout->addWidget(m_description);

    // Empty until applyLayout adds the zone grid for the computed width.
    m_illustration = new QWidget;
    m_illustration->setObjectName(QStringLiteral("introPreview"));
    auto *illustrationLayout = new QVBoxLayout(m_illustration);
    illustrationLayout->setContentsMargins(0, 0, 0, 0);

    // Kept so applyLayout can switch it between side by side and stacked.
    m_introLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    m_introLayout->addWidget(m_introText);
    m_introLayout->addWidget(m_illustration);
    return m_introLayout;
}

// "Allow all three permissions" with the privacy badges, over the three cards.
QBoxLayout *SetupView::makePermissions(const QColor &iconColor)
{
    auto *permissionsLayout = new QVBoxLayout;
    permissionsLayout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *headerText = new TextRunsLabel;
    QFont strong = tokens::captionFont();
    strong.setWeight(QFont::DemiBold);
    // Two runs: the emphasised request in the primary colour, then the rest in the plain caption
    // font and the secondary colour.
    headerText->setRuns({{QStringLiteral("Allow all three permissions "), strong, tokens::textPrimary()},
                         {QStringLiteral("to start Quillmere."), tokens::captionFont(), tokens::textSecondary()}});
    headerText->setMinimumScale(0.9);
    header->addWidget(headerText, 1);
    header->addSpacing(8);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->addWidget(new SetupBadge(QStringLiteral("lock.fill"), QStringLiteral("Private")));
    badges->addWidget(new SetupBadge(QStringLiteral("desktopcomputer"), QStringLiteral("On-device")));
    header->addLayout(badges);
    permissionsLayout->addLayout(header);
    permissionsLayout->addSpacing(8);

    permissionsLayout->addLayout(makePermissionCards(iconColor));
    return permissionsLayout;
}

QBoxLayout *SetupView::makePermissionCards(const QColor &iconColor)
{
    // Kept so applyLayout can stack the cards at narrow widths.
    m_cardsLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cardsLayout->setSpacing(10);
    struct CardDefinition {
        const char *title;
        const char *icon;
        QString reason;
        void (PermissionManager::*request)();
        QStringList (*urls)();
        bool pushBack;
    };
    // Order matters: syncFromPermissions fills m_cards[0], [1] and [2] with microphone, camera and
    // accessibility in this order, so any reordering must change both places.
    const CardDefinition definitions[] = {
        {"Microphone", "mic.fill", platform::productText(platform::ProductText::microphoneReason),
         &PermissionManager::requestMicrophoneAccess, &privacy_settings::microphoneURLs, false},
        {"Camera", "camera.fill", QStringLiteral("Choose windows with your gaze"),
         &PermissionManager::requestCameraAccess, &privacy_settings::cameraURLs, false},
        {"Accessibility", "accessibility", QStringLiteral("Let Quillmere type into apps"),
         &PermissionManager::requestAccessibilityAccess, &privacy_settings::accessibilityURLs, true},
    };
    for (const CardDefinition &definition : definitions) {
        const auto request = definition.request;
        const auto urls = definition.urls;
        // The definitions array is local to this function, so the lambdas capture these copied
        // values, not the array.
        const bool pushBack = definition.pushBack;
        // No settings pane here: a denied card offers no button that would do nothing.
        const auto deniedAction = platform::UrlOpener::system().opensSystemSettings()
                                      ? PermissionMiniCardView::DeniedAction::openSettings
                                      : PermissionMiniCardView::DeniedAction::none;
        auto *card =
            new PermissionMiniCardView(QLatin1String(definition.icon), iconColor, QLatin1String(definition.title),
                                       definition.reason, PermissionState::notDetermined, deniedAction);
        connect(card, &PermissionMiniCardView::accessRequested, this, [this, request] {
            // The manager is checked at click time, and the stored member function is then called
            // on it.
            if (m_permissions)
                (m_permissions.data()->*request)();
        });
        connect(card, &PermissionMiniCardView::openSettingsRequested, this,
                [urls, pushBack] { openPrivacySettings(urls(), pushBack); });
        m_cards << card;
        m_cardsLayout->addWidget(card, 1);
    }
    return m_cardsLayout;
}

int SetupView::grantedCount() const
{
    if (!m_permissions)
        return 0;
    // Each granted flag counts as one, giving 0 to 3; without a manager the count is 0.
    return int(m_permissions->cameraGranted()) + int(m_permissions->micGranted()) +
           int(m_permissions->accessibilityGranted());
}

QString SetupView::statusText() const
{
    return m_status->text();
}

void SetupView::syncFromPermissions()
{
    const bool allGranted = m_permissions && m_permissions->allPermissionsGranted();
    // Next first: the card granted last is disabled and hands its focus on to it.
    m_next->setEnabled(allGranted);
    if (m_permissions) {
        // The indices follow the definition order in makePermissionCards: microphone, camera,
        // accessibility.
        m_cards[0]->setState(m_permissions->micState());
        m_cards[1]->setState(m_permissions->cameraState());
        m_cards[2]->setState(m_permissions->accessibilityState());
    }
    if (allGranted) {
        QFont strong = tokens::captionFont();
        strong.setWeight(QFont::DemiBold);
        m_status->setRuns({{QStringLiteral("Next: "), strong, tokens::textPrimary()},
                           {QStringLiteral("choose your camera and monitors, then calibrate"), tokens::captionFont(),
                            tokens::textTertiary()}});
    } else {
        // Example: microphone and camera granted, accessibility not, runtime not owning the flow
        // gives "2 of 3 granted" followed by the runtime-missing run. Without a manager only "0 of
        // 3 granted" shows.
        QList<TextRunsLabel::Run> runs{{QString::number(grantedCount()) + QStringLiteral(" of 3 granted"),
                                        tokens::captionFont(), tokens::textTertiary()}};
        // Only the runtime grants accessibility here: say so while it does not run.
        if (m_permissions && !m_permissions->isRuntimeOwned() && !m_permissions->accessibilityGranted())
            runs.append({QString::fromUtf8(kRuntimeMissingText), tokens::captionFont(), tokens::textSecondary()});
        m_status->setRuns(runs);
    }
}

void SetupView::resizeEvent(QResizeEvent *event)
{
    // The layout is updated before the base handler runs with the new size.
    applyLayout(event->size());
    QWidget::resizeEvent(event);
}

void SetupView::applyLayout(const QSize &size)
{
    const SetupLayout l = setupLayoutFor(QSizeF(size), m_contentMaxWidth);
    m_layout = l;
    // A spacer's new size only takes effect once its layout is invalidated, which the last step of
    // this method does.
    m_topSpacer->changeSize(0, int(l.topSpacing), QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    m_bottomSpacer->changeSize(0, int(l.bottomSpacing), QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    // Rounded to whole pixels here, as are the other widths below.
    m_holder->setColumnWidth(int(std::round(l.contentWidth)));
    m_columnLayout->setSpacing(int(l.columnSpacing));

    const int hp = int(l.introHorizontalPadding);
    const int vp = int(l.introVerticalPadding);
    m_introLayout->setContentsMargins(hp, vp, hp, vp);
    m_illustration->setMaximumWidth(int(std::round(l.illustrationWidth)));
    // Rebuilt only when the illustration width moves by more than half a point, so resizing while
    // the width stays clamped at 320 or 500 keeps the existing grid. The old grid is deleted and
    // the new one added under m_illustration.
    if (std::abs(l.illustrationWidth - m_zoneGridWidth) > 0.5) {
        delete m_zoneGrid;
        m_zoneGrid = new ZoneGridView(8, -1, false, ZoneGridMode::introPreview, l.illustrationWidth,
                                      DeviceFrameStyle::laptop, {}, m_illustration);
        m_illustration->layout()->addWidget(m_zoneGrid);
        m_zoneGridWidth = l.illustrationWidth;
    }
    if (l.introSideBySide) {
        m_introLayout->setDirection(QBoxLayout::LeftToRight);
        m_introLayout->setSpacing(14);
        // Side by side, the text block and the description share the fixed text column width, for
        // example 250.
        m_introText->setFixedWidth(int(std::round(l.textColumnWidth)));
        m_description->setFixedWidth(int(std::round(l.textColumnWidth)));
        m_introLayout->setAlignment(m_introText, Qt::AlignLeft | Qt::AlignVCenter);
        m_introLayout->setAlignment(m_illustration, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        m_introLayout->setDirection(QBoxLayout::TopToBottom);
        m_introLayout->setSpacing(12);
        m_introText->setMinimumWidth(0);
        // Stacked, the text block's fixed width is lifted by resetting both its minimum and its
        // maximum.
        m_introText->setMaximumWidth(QWIDGETSIZE_MAX);
        // A wrapped label's height follows the width it is given; give it its width.
        m_description->setFixedWidth(std::max(0, int(std::round(l.contentWidth)) - 2 * hp));
        m_introLayout->setAlignment(m_introText, Qt::AlignLeft);
        m_introLayout->setAlignment(m_illustration, Qt::AlignLeft);
    }
    // The row's height-for-width does not see the block's fixed width; hold its height.
    const int textWidth =
        l.introSideBySide ? int(std::round(l.textColumnWidth)) : std::max(0, int(std::round(l.contentWidth)) - 2 * hp);
    // Example: stacked at content width 600 with padding 12, the text is measured at 576 pixels
    // wide, and that height becomes its minimum.
    m_introText->setMinimumHeight(m_introText->layout()->totalHeightForWidth(textWidth));
    // The cards stack when the available width is below 720 pixels.
    m_cardsLayout->setDirection(l.narrowCards ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Makes the outer layout recompute with the new spacer sizes, margins and widths.
    m_outer->invalidate();
}

} // namespace quillmere
