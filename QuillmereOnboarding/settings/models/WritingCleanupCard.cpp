/*
 * Draws the "Polish dictation" card and the small spinner used in its status row. The constructor
 * builds the widget tree once (header, status block, hint), and refresh then sets texts and shows
 * or hides parts from m_inputs alone. setInputs takes new inputs from the owner and switchToggled
 * takes the user's flip; both end in refresh. The phase and progress come from cleanupDisplayState
 * through display(), and the spinner animates on a timer that runs only between its show and hide
 * events.
 */
#include "settings/models/WritingCleanupCard.h"

#include "components/AccessibleValue.h"
#include "components/DesignTokens.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSwitch.h"
#include "components/TokenLabel.h"
#include "runtime_files/QuillmereAppConfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

namespace {

// Eight spokes advanced one step every 80 ms, so the lead spoke makes a full turn in 640 ms.
constexpr int kSpinnerSpokes = 8;
constexpr int kSpinnerStepMs = 80;
// Matches the header's 16-point icon plus its 10 points of spacing, so the status block and the
// hint line up under the title text.
constexpr int kStatusIndent = 26;

QLabel *wrappingLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = makeTokenLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The timer is created but not started here; showEvent starts it.
CleanupSpinner::CleanupSpinner(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    // Fixed at 12 by 12, the same as sizeHint; the outer spoke radius of 4.8 stays inside the
    // half-width of 6.
    setFixedSize(12, 12);
    m_timer->setInterval(kSpinnerStepMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The step wraps from 7 back to 0, and each tick repaints.
        m_step = (m_step + 1) % kSpinnerSpokes;
        update();
    });
}

bool CleanupSpinner::isSpinning() const
{
    return m_timer->isActive();
}

void CleanupSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Started on show and stopped on hide, so a hidden spinner takes no ticks and isSpinning
    // reports false.
    m_timer->start();
}

void CleanupSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void CleanupSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A mini spinner at 0.8 scale: spokes fading behind the leading one.
    const QPointF centre = QRectF(rect()).center();
    // Outer radius 4.8, inner 4.8 × 0.45 = 2.16, so each spoke is about 2.6 long.
    const qreal outer = 6.0 * 0.8;
    const qreal inner = outer * 0.45;
    QPen pen(tokens::textSecondary(), 1.3, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpinnerSpokes; ++i) {
        // The spoke at m_step has age 0 and older spokes count up behind it; adding kSpinnerSpokes
        // keeps the operand non-negative before the modulo. With m_step 2: spoke 1 has age 1,
        // spoke 3 has age (2 − 3 + 8) % 8 = 7.
        const int age = (m_step - i + kSpinnerSpokes) % kSpinnerSpokes;
        QColor color = tokens::textSecondary();
        // Alpha falls from 1.0 at age 0 to 1 − 0.8 × 7/8 = 0.3 at age 7.
        color.setAlphaF(1.0 - 0.8 * age / kSpinnerSpokes);
        pen.setColor(color);
        painter.setPen(pen);
        // The −π/2 turns spoke 0 to point straight up in Qt's downward y; rising i runs clockwise,
        // which is the way the lead moves.
        const qreal angle = 2 * M_PI * i / kSpinnerSpokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

WritingCleanupCard::WritingCleanupCard(const WritingCleanupCardInputs &inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    setToolTip(QStringLiteral("Experimental, on-device cleanup. Meaning can change; review the result. For Hold to "
                              "Speak and Tap to Toggle; Voice Send uses standard cleanup."));

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowTightVerticalInset, tokens::kCardRowInset,
                              tokens::kCardRowTightVerticalInset);
    stack->setSpacing(4);
    // Keeps the card at least 56 high even when the status block and hint are both hidden.
    content->setMinimumHeight(56);

    stack->addLayout(makeHeader());
    stack->addWidget(makeStatusBlock());

    m_hint = wrappingLabel(QStringLiteral("Use Hold to Speak or Tap to Toggle to polish."), tokens::rowDetailFont(),
                           tokens::textSecondary(), nullptr);
    // Indented like the status block, so both line up under the title text.
    m_hint->setContentsMargins(kStatusIndent, 0, 0, 0);
    stack->addWidget(m_hint);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(settingsCardSurface(content));

    // The first draw follows the given inputs; no signal is emitted here.
    refresh();
}

// Icon, the title over its subtitle and the policy line, then the switch.
QHBoxLayout *WritingCleanupCard::makeHeader()
{
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    auto *icon =
        new SettingsIconView(QStringLiteral("wand.and.stars"), tokens::textSecondary(), 16, SettingsIconStyle::glyph);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addSpacing(10);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(makeTokenLabel(QStringLiteral("Polish dictation"), tokens::rowLabelFont(), tokens::textPrimary()));
    QLabel *subtitle = wrappingLabel(QStringLiteral("Q7-mini by Duskvane \u00b7 English only. Automatically enabled "
                                                    "above 16 GB RAM; downloads ~1.5 GB."),
                                     tokens::rowDetailFont(), tokens::textTertiary(), nullptr);
    text->addWidget(subtitle);
    auto *policyLine = new QHBoxLayout;
    policyLine->setSpacing(7);
    // Starts empty; refresh writes "Automatic · On" and the like.
    m_policyLabel = makeTokenLabel(QString(), tokens::captionFont(), tokens::textTertiary());
    policyLine->addWidget(m_policyLabel);
    m_useAutomatic = new QPushButton(QStringLiteral("Use Automatic"));
    m_useAutomatic->setObjectName(QStringLiteral("writing-cleanup-use-automatic"));
    m_useAutomatic->setFlat(true);
    m_useAutomatic->setCursor(Qt::PointingHandCursor);
    m_useAutomatic->setFont(tokens::captionFont());
    m_useAutomatic->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                                                 "padding: 0; } QPushButton:pressed { color: %2; }")
                                      .arg(tokens::accentBlue().name(), tokens::accentBlue().darker(130).name()));
    // Forwarded as a signal only; the card does not change the policy itself, and waits for new
    // inputs.
    connect(m_useAutomatic, &QPushButton::clicked, this, &WritingCleanupCard::useAutomaticRequested);
    policyLine->addWidget(m_useAutomatic);
    policyLine->addStretch(1);
    text->addLayout(policyLine);
    header->addLayout(text, 1);
    header->addSpacing(8);
    // The switch starts at the initial inputs; later values are set in refresh.
    m_switch = new SettingsSwitch(QStringLiteral("Polish dictation"), m_inputs.cleanupEnabled);
    m_switch->setObjectName(QStringLiteral("writing-cleanup-enabled"));
    // Flips go through switchToggled, which keeps m_inputs and the two signals in step.
    connect(m_switch, &SettingsSwitch::toggled, this, &WritingCleanupCard::switchToggled);
    header->addWidget(m_switch, 0, Qt::AlignVCenter);
    return header;
}

// The model's state under the header: spinner or mark with a line of text, the download
// bar and the advice after a failure.
QWidget *WritingCleanupCard::makeStatusBlock()
{
    m_statusBlock = new QWidget;
    auto *block = new QVBoxLayout(m_statusBlock);
    block->setContentsMargins(kStatusIndent, 2, 0, 0);
    block->setSpacing(4);
    auto *statusRow = new QWidget;
    statusRow->setObjectName(QStringLiteral("writing-cleanup-status"));
    auto *row = new QHBoxLayout(statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    m_spinner = new CleanupSpinner;
    m_mark = new SettingsIconView(QStringLiteral("clock"), tokens::textTertiary(), 12, SettingsIconStyle::glyph);
    // The same width as the spinner, so the text does not shift when one replaces the other.
    m_mark->setFixedWidth(12);
    m_statusText = wrappingLabel(QString(), tokens::rowDetailFont(), tokens::textSecondary(), nullptr);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addWidget(m_statusText, 1);
    block->addWidget(statusRow);
    m_progress = new CleanupProgressBar;
    // Before anything asks for the bar's accessible interface, which is then kept.
    setAccessibleValue(m_progress, QStringLiteral("0 percent"));
    // A 0 to 100 range, so the progress value reads directly as a percent.
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Model download"));
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,26); border: none; "
                                             "border-radius: 3px; } QProgressBar::chunk { background: %1; "
                                             "border-radius: 3px; }")
                                  .arg(SettingsSwitch::tintColor().name()));
    block->addWidget(m_progress);
    m_advice = wrappingLabel(QStringLiteral("Check connection and free space; switch off and on to retry."),
                             tokens::rowDetailFont(), tokens::textTertiary(), nullptr);
    block->addWidget(m_advice);
    return m_statusBlock;
}

CleanupDisplay WritingCleanupCard::display() const
{
    // The model name comes from the fixed kWritingCleanupModel constant, not from the inputs.
    return cleanupDisplayState(m_inputs.cleanupEnabled, QString::fromLatin1(kWritingCleanupModel), m_inputs.status,
                               m_inputs.isRuntimeLive);
}

void WritingCleanupCard::setInputs(const WritingCleanupCardInputs &inputs)
{
    // Compared before the assignment below, after which the two would always match.
    const bool switchChanged = inputs.cleanupEnabled != m_inputs.cleanupEnabled;
    m_inputs = inputs;
    refresh();
    // Emitted after refresh, so a listener sees the card already redrawn.
    if (switchChanged)
        emit cleanupEnabledChanged();
}

void WritingCleanupCard::switchToggled(bool on)
{
    // A flip to the value already held is ignored, so no write or signal repeats.
    if (on == m_inputs.cleanupEnabled)
        return;
    m_inputs.cleanupEnabled = on;
    // The owner hears the edit before the redraw; cleanupEnabledChanged follows once the card
    // shows the new value.
    emit cleanupEnabledEdited(on);
    refresh();
    emit cleanupEnabledChanged();
}

void WritingCleanupCard::refresh()
{
    {
        // Blocks the switch's toggled signal, so setting its value here does not come back into
        // switchToggled; the scope ends the block at once.
        const QSignalBlocker blocker(m_switch);
        m_switch->setOn(m_inputs.cleanupEnabled);
    }
    // Only the exact policy "auto" counts as automatic; any other value, empty included, shows
    // "Manual" and the "Use Automatic" button.
    const bool automatic = m_inputs.policy == QLatin1String("auto");
    const QString onOff = m_inputs.cleanupEnabled ? QStringLiteral("On") : QStringLiteral("Off");
    m_policyLabel->setText((automatic ? QStringLiteral("Automatic \u00b7 ") : QStringLiteral("Manual \u00b7 ")) +
                           onOff);
    m_useAutomatic->setVisible(!automatic);

    const CleanupDisplay shown = display();
    using State = WritingCleanupDisplayState;
    // The status block shows for every state except disabled and ready.
    const bool showsStatus = shown.state != State::disabled && shown.state != State::ready;
    m_statusBlock->setVisible(showsStatus);
    // The hint shows only when there is no status, the switch is on and the mic mode is not
    // on-demand.
    m_hint->setVisible(!showsStatus && m_inputs.cleanupEnabled && !m_inputs.isOnDemand);
    // The inner status widgets keep their last values while the whole block is hidden.
    if (!showsStatus)
        return;

    // Checking, downloading and preparing turn the spinner; any other state that reaches here
    // shows the mark instead.
    const bool busy =
        shown.state == State::checking || shown.state == State::downloading || shown.state == State::preparing;
    m_spinner->setVisible(busy);
    m_mark->setVisible(!busy);
    m_mark->setSystemName(shown.state == State::failed ? QStringLiteral("exclamationmark.circle")
                                                       : QStringLiteral("clock"));
    m_statusText->setText(cleanupStatusText(shown.state, shown.progress));
    // The row is one element for assistive technology; its mark is decoration.
    m_statusText->parentWidget()->setAccessibleName(m_statusText->text());
    m_progress->setVisible(shown.state == State::downloading);
    // Set even when the bar is hidden, so it is current the moment downloading starts.
    m_progress->setValue(shown.progress);
    // Cast to long long to match %lld, whatever the type of progress; 42 gives "42 percent".
    setAccessibleValue(m_progress, QString::asprintf("%lld percent", static_cast<long long>(shown.progress)));
    // The retry advice shows only after a failure.
    m_advice->setVisible(shown.state == State::failed);
}

} // namespace quillmere
