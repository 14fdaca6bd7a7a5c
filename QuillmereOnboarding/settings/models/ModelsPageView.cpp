#include "settings/models/ModelsPageView.h"

#include "components/AccessibleValue.h"
#include "components/ClampedTextLabel.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/FocusRing.h"
#include "components/RoundedBackdrop.h"
#include "components/SectionHeaderView.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsIconView.h"
#include "components/TokenLabel.h"
#include "platform/ProductTexts.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/ConfigManager.h"
#include "settings/models/WritingCleanupCard.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// A paint device that keeps the first image drawn on it and draws nothing. Qt's drop
// shadow draws its blurred shadow as an image, then the source over it: painted here it
// hands back that shadow exactly as Qt made it.
class FirstImageCatcher : public QPaintDevice
{
public:
    explicit FirstImageCatcher(QSize size)
        : m_size(size)
    {
    }
    ~FirstImageCatcher() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QImage image() const { return m_engine.image; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine()
            : QPaintEngine(AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        Type type() const override { return User; }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawImage(const QRectF &, const QImage &drawn, const QRectF &, Qt::ImageConversionFlags) override
        {
            if (image.isNull())
                image = drawn;
        }
        QImage image;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// A drop shadow blurred once per look of the card, not on every paint nor on every visit:
// the card is redrawn often (hover, focus, children updating) and the page is built afresh
// on each visit, while the card's pixels, and so its shadow, rarely change.
class CachedDropShadowEffect : public QGraphicsDropShadowEffect
{
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

protected:
    void draw(QPainter *painter) override
    {
        if (blurRadius() <= 0 && offset().isNull()) {
            drawSource(painter);
            return;
        }
        QPoint origin;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &origin, PadToEffectiveBoundingRect);
        if (source.isNull())
            return;
        const QImage shadow = shadowFor(source);
        // What Qt's drop shadow then draws, in its order.
        const QTransform restore = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(QPointF(origin), shadow);
        painter->drawPixmap(QPointF(origin), source, QRectF());
        painter->setWorldTransform(restore);
    }

private:
    struct Known {
        QImage look;
        QColor color;
        QPointF offset;
        qreal radius = 0;
        QImage shadow;
    };

    QImage shadowFor(const QPixmap &source)
    {
        // The latest looks of any card, newest first.
        static QList<Known> known;
        const QImage look = source.toImage();
        for (qsizetype i = 0; i < known.size(); ++i) {
            const Known &entry = known[i];
            if (entry.look.devicePixelRatio() == look.devicePixelRatio() && entry.look == look &&
                entry.color == color() && entry.offset == offset() && entry.radius == blurRadius()) {
                known.move(i, 0);
                return known.first().shadow;
            }
        }
        // Qt's own drawing, caught: the cached shadow is the one it would paint.
        FirstImageCatcher catcher(source.size());
        QPainter catching(&catcher);
        QGraphicsDropShadowEffect::draw(&catching);
        catching.end();
        const QImage shadow = catcher.image();
        if (shadow.isNull())
            return shadow; // nothing caught: tried again at the next paint
        known.prepend({look, color(), offset(), blurRadius(), shadow});
        if (known.size() > kKnownLooks)
            known.removeLast();
        return shadow;
    }

    static constexpr qsizetype kKnownLooks = 4;
};

// One cell of a card's figures row: symbol and title over the value.
QWidget *figureCell(const QString &symbol, const QString &title, const QString &value)
{
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    top->addStretch(1);
    auto *icon = new SettingsIconView(symbol, tokens::textTertiary(), platform::SystemSymbols::glyphSide(9),
                                      SettingsIconStyle::glyph);
    top->addWidget(icon, 0, Qt::AlignVCenter);
    top->addWidget(makeTokenLabel(title, tokens::captionFont(), tokens::textTertiary()));
    top->addStretch(1);
    column->addLayout(top);
    QLabel *valueLabel = makeTokenLabel(value, tokens::captionFont(), tokens::textSecondary());
    valueLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(valueLabel);
    return cell;
}

} // namespace

MenuPillButton::MenuPillButton(const QString &text, bool showsChevron, int width, QWidget *parent)
    : QToolButton(parent)
    , m_showsChevron(showsChevron)
    , m_width(width)
{
    // Before setText, which makes the accessible interface that is then kept.
    setAccessibleValue(this, QString());
    setText(text);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MenuPillButton::sizeHint() const
{
    const QFontMetrics metrics(tokens::captionStrongFont());
    return {m_width, metrics.height() + 12};
}

void MenuPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.72);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = continuousRoundedRect(pill, 7);
    painter.fillPath(path, tokens::whiteWithOpacity(isDown() ? 0.09 : 0.05));
    painter.setPen(QPen(tokens::whiteWithOpacity(0.14), 1));
    painter.drawPath(path);
    QRectF content = QRectF(rect()).adjusted(8, 6, -8, -6);
    if (m_showsChevron) {
        const qreal side = platform::SystemSymbols::glyphSide(9);
        const QRectF chevron(content.right() - side, content.center().y() - side / 2, side, side);
        platform::SystemSymbols::paint(painter, chevron, QStringLiteral("chevron.up.chevron.down"), 9, QFont::Medium,
                                       tokens::textTertiary());
        content.setRight(chevron.left() - 4);
    }
    painter.setFont(tokens::captionStrongFont());
    painter.setPen(tokens::textSecondary());
    const QString shown =
        QFontMetrics(tokens::captionStrongFont()).elidedText(text(), Qt::ElideRight, int(content.width()));
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (focusring::isVisible(this)) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
    }
}

ModelCardView::ModelCardView(const ModelOption &option, QWidget *parent)
    : QAbstractButton(parent)
    , m_option(option)
{
    setCheckable(true);
    // Children inherit the background role; with a button's they would draw their text
    // in ButtonText instead of the WindowText the token labels set.
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(option.label);
    setAccessibleDescription(option.subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(tokens::kCardRowInset, 9, tokens::kCardRowInset, 9);
    stack->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    m_icon = new SettingsIconView(option.icon, tokens::textSecondary(), 18, SettingsIconStyle::tile);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    header->addSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    firstLine->addWidget(makeTokenLabel(option.label, tokens::rowLabelFont(), tokens::textPrimary()));
    if (option.value == QLatin1String(kBestModelValue)) {
        auto *tag = new RoundedBackdrop(5, tokens::whiteWithOpacity(0.06));
        auto *tagLine = new QHBoxLayout(tag);
        tagLine->setContentsMargins(5, 2, 5, 2);
        tagLine->addWidget(makeTokenLabel(QStringLiteral("Default"), tokens::captionFont(), tokens::textSecondary()));
        firstLine->addWidget(tag, 0, Qt::AlignVCenter);
    }
    firstLine->addStretch(1);
    titles->addLayout(firstLine);
    titles->addWidget(makeTokenLabel(option.subtitle, tokens::rowDetailFont(), tokens::textTertiary()));
    header->addLayout(titles, 1);
    header->addSpacing(8);

    m_badge = new RoundedBackdrop(6, tokens::whiteWithOpacity(0.16), tokens::whiteWithOpacity(0.32), 0.85);
    auto *badgeLine = new QHBoxLayout(m_badge);
    badgeLine->setContentsMargins(7, 3, 7, 3);
    badgeLine->setSpacing(4);
    m_badgeSymbol = new SettingsIconView(QStringLiteral("checkmark.circle.fill"), tokens::textPrimary(),
                                         platform::SystemSymbols::glyphSide(9), SettingsIconStyle::glyph);
    badgeLine->addWidget(m_badgeSymbol, 0, Qt::AlignVCenter);
    m_badgeText = makeTokenLabel(QString(), tokens::systemFont(10, QFont::DemiBold), tokens::textPrimary());
    badgeLine->addWidget(m_badgeText, 0, Qt::AlignVCenter);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    stack->addWidget(new Divider);

    auto *grid = new QHBoxLayout;
    grid->setSpacing(0);
    const QList<std::array<QString, 3>> cells{
        {QStringLiteral("speedometer"), QStringLiteral("Latency"), option.latency},
        {QStringLiteral("scope"), QStringLiteral("Accuracy"), option.accuracy},
        {QStringLiteral("externaldrive"), QStringLiteral("Model Size"), option.size},
        {QStringLiteral("memorychip"), QStringLiteral("Model RAM"), option.memory},
    };
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            grid->addSpacing(8);
            auto *rule = new Divider;
            rule->setFixedSize(1, 22);
            grid->addWidget(rule, 0, Qt::AlignVCenter);
            grid->addSpacing(8);
        }
        grid->addWidget(figureCell(cells[i][0], cells[i][1], cells[i][2]), 1);
    }
    stack->addLayout(grid);

    auto *shadow = new CachedDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.24 * 255)));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
    setState({});
}

QString ModelCardView::badgeText() const
{
    return m_state.badge ? m_state.badge->text : QString();
}

void ModelCardView::setState(const ModelCardState &state)
{
    m_state = state;
    setChecked(state.isSelected);
    m_icon->setColor(state.isSelected || state.isRuntimeModel ? tokens::textPrimary()
                                                              : tokens::withOpacity(tokens::textSecondary(), 0.9));
    m_badge->setVisible(state.badge.has_value());
    if (state.badge) {
        m_badgeSymbol->setSystemName(state.badge->symbol);
        m_badgeText->setText(state.badge->text);
    }
    graphicsEffect()->setEnabled(state.surface == ModelCardSurface::selected);
    update();
}

void ModelCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal fill = 0.5;
    QColor stroke = tokens::withOpacity(tokens::hairline(), 0.65);
    qreal width = 0.8;
    switch (m_state.surface) {
    case ModelCardSurface::selected:
        fill = 0.68;
        stroke = tokens::whiteWithOpacity(0.3);
        width = 1.25;
        break;
    case ModelCardSurface::runtimeModel:
        fill = 0.58;
        stroke = tokens::whiteWithOpacity(0.2);
        width = 1;
        break;
    case ModelCardSurface::plain:
        break;
    }
    const QRectF frame = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const QPainterPath path = continuousRoundedRect(frame, 8);
    painter.fillPath(path, tokens::withOpacity(tokens::divider(), isDown() ? std::min(1.0, fill + 0.1) : fill));
    painter.setPen(QPen(stroke, width));
    painter.drawPath(path);
    if (focusring::isVisible(this)) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8));
    }
}

ModelsPageView::ModelsPageView(const AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_manager(context.configManager)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    page->addWidget(new SectionHeaderView(QStringLiteral("Transcription Model")));
    page->addSpacing(4);
    auto *cards = new QVBoxLayout;
    cards->setSpacing(10);
    for (const ModelOption &option : modelCatalogue()) {
        auto *card = new ModelCardView(option);
        connect(card, &ModelCardView::clicked, this, [this, option] {
            selectModel(*m_manager, option);
            refresh();
        });
        cards->addWidget(card);
        m_cards << card;
    }
    page->addLayout(cards);
    page->addSpacing(18);

    page->addWidget(new SectionHeaderView(QStringLiteral("Transcription Acceleration")));
    page->addSpacing(4);
    page->addWidget(makeAccelerationRow());
    page->addSpacing(18);

    page->addWidget(new SectionHeaderView(QStringLiteral("On-Demand Performance")));
    page->addSpacing(4);
    page->addWidget(makeKeepReadyRow());
    page->addSpacing(18);

    page->addWidget(
        new SectionHeaderView(QStringLiteral("Post-transcription Cleanup"), QStringLiteral("Experimental")));
    page->addSpacing(4);
    m_cleanupCard = new WritingCleanupCard;
    connect(m_cleanupCard, &WritingCleanupCard::cleanupEnabledEdited, this,
            [this](bool enabled) { setWritingCleanupEnabled(*m_manager, enabled); });
    connect(m_cleanupCard, &WritingCleanupCard::useAutomaticRequested, this,
            [this] { useAutomaticWritingCleanup(*m_manager); });
    page->addWidget(m_cleanupCard);
    page->addStretch(1);

    connect(m_manager, &ConfigManager::configChanged, this, &ModelsPageView::refresh);
    connect(m_manager, &ConfigManager::whisperRuntimeStateChanged, this, &ModelsPageView::refresh);
    connect(m_manager, &ConfigManager::writingCleanupStatusChanged, this, &ModelsPageView::refresh);
    refresh();
}

// The backend menu, or a fixed "Off" where the model runs without acceleration.
QWidget *ModelsPageView::makeAccelerationRow()
{
    m_accelerationDescription = rowDescriptionLabel();
    auto *accelerationControl = new QWidget;
    auto *controlStack = new QHBoxLayout(accelerationControl);
    controlStack->setContentsMargins(0, 0, 0, 0);
    m_accelerationMenu = new MenuPillButton(QString(), true, kBackendControlWidth);
    m_accelerationMenu->setAccessibleName(QStringLiteral("Acceleration"));
    auto *accelerationItems = new QMenu(m_accelerationMenu);
    connect(accelerationItems, &QMenu::aboutToShow, this,
            [this, accelerationItems] { buildAccelerationMenu(accelerationItems); });
    m_accelerationMenu->setMenu(accelerationItems);
    m_accelerationOff = new MenuPillButton(QStringLiteral("Off"), false, kBackendControlWidth);
    m_accelerationOff->setEnabled(false);
    m_accelerationOff->setAccessibleName(QStringLiteral("Acceleration Off for Balanced"));
    controlStack->addWidget(m_accelerationMenu);
    controlStack->addWidget(m_accelerationOff);
    return configurationRow(QStringLiteral("bolt.horizontal.circle.fill"), QStringLiteral("Acceleration"),
                            m_accelerationDescription, accelerationControl);
}

// How long the models stay ready in On-Demand mode, the mode's name emphasised.
QWidget *ModelsPageView::makeKeepReadyRow()
{
    const QString onDemand = QStringLiteral("On-Demand");
    const QString keepReadyText = platform::productText(platform::ProductText::keepReadyDetail).arg(onDemand);
    QTextLayout::FormatRange emphasis;
    emphasis.start = int(keepReadyText.indexOf(onDemand));
    emphasis.length = int(onDemand.size());
    emphasis.format.setFontWeight(QFont::DemiBold);
    emphasis.format.setForeground(tokens::textSecondary());
    m_keepReadyDescription = rowDescriptionLabel();
    ClampedTextLabel *keepReadyDescription = m_keepReadyDescription;
    keepReadyDescription->setText(keepReadyText, {emphasis});
    m_keepReadyMenu = new MenuPillButton(QString(), true, kIdleControlWidth);
    m_keepReadyMenu->setAccessibleName(QStringLiteral("Keep models ready"));
    auto *keepReadyItems = new QMenu(m_keepReadyMenu);
    connect(keepReadyItems, &QMenu::aboutToShow, this, [this, keepReadyItems] { buildKeepReadyMenu(keepReadyItems); });
    m_keepReadyMenu->setMenu(keepReadyItems);
    return configurationRow(QStringLiteral("memorychip.fill"), QStringLiteral("Keep models ready"),
                            keepReadyDescription, m_keepReadyMenu);
}

ClampedTextLabel *ModelsPageView::rowDescriptionLabel(const QString &text)
{
    // At most two lines, cut at the tail, with line spacing 1.2.
    auto *label = new ClampedTextLabel(tokens::rowDetailFont(), tokens::textTertiary(), 2, 1.2);
    label->setText(text);
    return label;
}

QWidget *ModelsPageView::configurationRow(const QString &icon, const QString &title, QWidget *description,
                                          QWidget *control)
{
    auto *content = new QWidget;
    content->setMinimumHeight(56);
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowTightVerticalInset, tokens::kCardRowInset,
                             tokens::kCardRowTightVerticalInset);
    line->setSpacing(0);
    line->addWidget(new SettingsIconView(icon, tokens::textSecondary(), 16, SettingsIconStyle::glyph), 0,
                    Qt::AlignVCenter);
    line->addSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary()));
    texts->addWidget(description);
    line->addLayout(texts, 1);
    line->addSpacing(4);
    line->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    return settingsCardSurface(content);
}

void ModelsPageView::refresh()
{
    const QuillmereAppConfig &config = m_manager->config();
    const ModelRuntimeSyncStatus sync = modelRuntimeSyncStatus(config, m_manager->whisperRuntimeState());
    for (ModelCardView *card : std::as_const(m_cards))
        card->setState(modelCardState(card->option(), config, sync));

    m_accelerationMenu->setVisible(sync.isBestModelSelected);
    m_accelerationOff->setVisible(!sync.isBestModelSelected);
    m_accelerationMenu->setText(selectedBackendOption(config).label);
    m_accelerationDescription->setText(sync.isBestModelSelected
                                           ? platform::productText(platform::ProductText::accelerationDetail)
                                           : QStringLiteral("Available with Best."));

    m_keepReadyMenu->setText(idleTimeoutLabel(config.whisper_idle_timeout_seconds, config.whisper_retention_policy));
    setAccessibleValue(m_keepReadyMenu,
                       QString::asprintf("%lld seconds", static_cast<long long>(config.whisper_idle_timeout_seconds)));

    WritingCleanupCardInputs inputs;
    inputs.cleanupEnabled = config.writing_cleanup_enabled;
    inputs.status = m_manager->writingCleanupStatus();
    inputs.isRuntimeLive = m_manager->whisperRuntimeState().isRuntimeLive;
    inputs.isOnDemand = config.mic_mode == QLatin1String("on-demand");
    inputs.policy = config.writing_cleanup_policy;
    m_cleanupCard->setInputs(inputs);
}

void ModelsPageView::buildAccelerationMenu(QMenu *menu)
{
    menu->clear();
    const QuillmereAppConfig &config = m_manager->config();
    const BackendOption selected = selectedBackendOption(config);
    for (const BackendOption &option : backendOptions()) {
        QAction *item = menu->addAction(backendMenuItemText(option));
        if (option == selected)
            item->setIcon(platform::SystemSymbols::icon(QStringLiteral("checkmark"), tokens::textPrimary()));
        const QString value = option.value;
        connect(item, &QAction::triggered, this, [this, value] { selectBackendPolicy(*m_manager, value); });
    }
}

void ModelsPageView::buildKeepReadyMenu(QMenu *menu)
{
    menu->clear();
    const QuillmereAppConfig &config = m_manager->config();
    const QIcon check = platform::SystemSymbols::icon(QStringLiteral("checkmark"), tokens::textPrimary());
    QAction *automatic = menu->addAction(automaticRetentionItemText());
    if (isAutomaticRetentionChecked(config))
        automatic->setIcon(check);
    connect(automatic, &QAction::triggered, this, [this] { selectAutomaticRetention(*m_manager); });
    menu->addSeparator();
    for (const IdleTimeoutOption &option : idleTimeoutOptions()) {
        QAction *item = menu->addAction(option.label);
        if (isIdleTimeoutChecked(config, option))
            item->setIcon(check);
        const qint64 seconds = option.value;
        connect(item, &QAction::triggered, this, [this, seconds] { selectManualIdleTimeout(*m_manager, seconds); });
    }
}

} // namespace quillmere
