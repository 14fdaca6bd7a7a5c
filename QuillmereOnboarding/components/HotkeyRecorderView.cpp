/*
 * Builds a settings row that records a keyboard shortcut. A label and a wrapping description sit
 * on the left; the trailing area shows either the value chip with record and reset buttons or,
 * while recording, a status chip with a cancel button. startRecording installs the view as an
 * application event filter and focuses the row. Every key press and release then goes through
 * m_translator to either the hold or the toggle rules, which emit recorded and end the capture.
 * stopRecording removes the filter, and refresh swaps the two groups and shows any error; hiding,
 * losing focus or deactivation also end a capture.
 */
#include "components/HotkeyRecorderView.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/TokenLabel.h"
#include "platform/ProductTexts.h"
#include "platform/SystemSymbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <limits>

namespace quillmere {
namespace {

using platform::TranslatedKeyEvent;
namespace keyflags = platform::keyflags;

// Compared directly with TranslatedKeyEvent::keyCode values, not with Qt::Key codes.
constexpr int kEscapeKeyCode = 53;
constexpr int kForwardDeleteKeyCode = 117;
// Only these end or hold a hold capture; Caps Lock, keypad and function flags never do.
constexpr quint64 kModifierKeys = keyflags::command | keyflags::option | keyflags::shift | keyflags::control;

// Reads only the four modifier flags, always in the order command, option, shift, control. Command
// with shift gives [command, shift]; no such flag gives an empty list.
QStringList modifierNames(quint64 flags)
{
    QStringList names;
    if (flags & keyflags::command)
        names << QStringLiteral("command");
    if (flags & keyflags::option)
        names << QStringLiteral("option");
    if (flags & keyflags::shift)
        names << QStringLiteral("shift");
    if (flags & keyflags::control)
        names << QStringLiteral("control");
    return names;
}

void paintChip(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &stroke)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel stroke wholly inside the widget, so its edges are not
    // clipped.
    const QPainterPath path = continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4);
    painter.fillPath(path, fill);
    painter.strokePath(path, QPen(stroke, 1));
}

// The recording chip: amber text on an amber-tinted rounded rectangle.
class StatusChip : public QWidget
{
public:
    StatusChip(const QString &text, QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 5, 8, 5);
        auto *label = makeTokenLabel(text, tokens::monospacedFont(11, QFont::DemiBold), tokens::warningAmber(), this);
        label->setObjectName(QStringLiteral("statusText"));
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintChip(painter, QRectF(rect()), tokens::withOpacity(tokens::warningAmber(), 0.1),
                  tokens::withOpacity(tokens::warningAmber(), 0.35));
    }
};

// The hover tooltip of an icon button: one line on a surface-coloured rounded rectangle.
class IconTooltip : public QWidget
{
public:
    IconTooltip(const QString &text, QWidget *parent)
        : QWidget(parent)
    {
        // The mouse passes through, so the pointer resting on the tooltip does not take the hover
        // from the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(7, 4, 7, 4);
        layout->addWidget(makeTokenLabel(text, tokens::systemFont(10, QFont::Medium), tokens::textPrimary(), this));
        // Sized once to its text, so updateTooltip can place it by its width before it is first
        // shown.
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5);
        painter.fillPath(path, tokens::surface());
        painter.strokePath(path, QPen(tokens::withOpacity(tokens::controlBorder(), 0.9), 1));
    }
};

} // namespace

HotkeyChipView::HotkeyChipView(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    m_label = new FittedLabel(QString(), this);
    layout->addWidget(m_label);
    setText(text);
}

void HotkeyChipView::setText(const QString &text)
{
    m_text = text;
    // An empty value shows the placeholder in an 11-point tertiary font that may shrink to 0.8 of
    // that size. A set value uses 12 points, shrinking down to 0.76. The size hint changes with
    // the text, so updateGeometry follows.
    const bool empty = text.isEmpty();
    m_label->setText(shownText());
    m_label->setTextFont(tokens::monospacedFont(empty ? 11 : 12, QFont::Medium));
    m_label->setColor(empty ? tokens::textTertiary() : tokens::textPrimary());
    m_label->setMinimumScale(empty ? 0.8 : 0.76);
    updateGeometry();
    update();
}

QString HotkeyChipView::shownText() const
{
    return m_text.isEmpty() ? QStringLiteral("Not set") : m_text;
}

void HotkeyChipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An unset chip is drawn fainter, with an almost clear fill and a half-opacity border.
    if (m_text.isEmpty())
        paintChip(painter, QRectF(rect()), tokens::whiteWithOpacity(0.03),
                  tokens::withOpacity(tokens::controlBorder(), 0.5));
    else
        paintChip(painter, QRectF(rect()), tokens::surface(), tokens::controlBorder());
}

HotkeyIconButton::HotkeyIconButton(const QString &systemName, const QColor &color, const QString &helpText,
                                   HotkeyTooltipPlacement placement, QWidget *parent)
    : ClickableSurface(parent)
    , m_systemName(systemName)
    , m_color(color)
    , m_helpText(helpText)
    , m_placement(placement)
    , m_hoverFade(new QVariantAnimation(this))
{
    setFixedSize(kSide, kSide);
    setAccessibleName(helpText);
    setCursor(Qt::PointingHandCursor);
    m_hoverFade->setDuration(int(kHoverDuration.count()));
    m_hoverFade->setEasingCurve(tokens::easeOut());
    // The fade only moves m_hoverLevel between 0 and 1 and repaints; paintEvent turns that level
    // into the fill.
    connect(m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverLevel = value.toReal();
        update();
    });
}

bool HotkeyIconButton::event(QEvent *event)
{
    // The base class handles the event first, and the tooltip and the hover fade read isHovered()
    // after it.
    const bool handled = ClickableSurface::event(event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::EnabledChange:
    // Disabling or hiding also rechecks, so the tooltip, a separate widget on the window, does not
    // stay up.
    case QEvent::Hide:
        updateTooltip();
        followHover();
        break;
    case QEvent::MouseMove:
        followHover();
        break;
    default:
        break;
    }
    return handled;
}

// The fill eases to the new hover state from wherever it is now.
void HotkeyIconButton::followHover()
{
    const qreal target = isHovered() ? 1.0 : 0.0;
    const bool running = m_hoverFade->state() == QAbstractAnimation::Running;
    // Nothing restarts when a running fade already heads to the target, or when the level already
    // rests there. Otherwise the fade restarts from the current level: leaving at 0.4 partway
    // through a fade-in eases from 0.4 back to 0, with no jump.
    if (running ? m_hoverFade->endValue().toReal() == target : m_hoverLevel == target)
        return;
    m_hoverFade->stop();
    m_hoverFade->setStartValue(m_hoverLevel);
    m_hoverFade->setEndValue(target);
    m_hoverFade->start();
}

void HotkeyIconButton::updateTooltip()
{
    // Shown only while hovered, visible and in a window; otherwise it is hidden but kept for
    // reuse.
    const bool show = isHovered() && isVisible() && window();
    if (!show) {
        if (m_tooltip)
            m_tooltip->hide();
        return;
    }
    // An overlay on the window, so that no sibling or clipping parent covers it.
    if (!m_tooltip)
        m_tooltip = new IconTooltip(m_helpText, window());
    const QPoint topTrailing = mapTo(window(), QPoint(width(), 0));
    const int dy = m_placement == HotkeyTooltipPlacement::above ? -28 : 28;
    // The tooltip's right edge ends 6 pixels left of the button's right edge, 28 pixels above or
    // below the button's top. For a button whose top-right corner is at (300, 50), a 60-wide
    // tooltip placed above lands at (234, 22).
    m_tooltip->move(topTrailing.x() - 6 - m_tooltip->width(), topTrailing.y() + dy);
    m_tooltip->raise();
    m_tooltip->show();
}

void HotkeyIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill opacity runs from 0.03 at rest to 0.06 when fully hovered.
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 5), tokens::whiteWithOpacity(0.03 + 0.03 * m_hoverLevel));
    platform::SystemSymbols::paint(painter, QRectF(rect()), m_systemName, 12, QFont::DemiBold, m_color);
    if (interaction().focused)
        buttonstyles::focusRing(painter, QRectF(rect()), 5);
}

HotkeyRecorderView::HotkeyRecorderView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    // Click focus keeps the row out of the Tab chain; it takes the focus from a click or from
    // startRecording.
    setFocusPolicy(Qt::ClickFocus);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);

    auto *rowWidget = new QWidget(this);
    rowWidget->setMinimumHeight(42);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(tokens::kCardRowInset, 3, tokens::kCardRowInset, 3);
    row->setSpacing(0);
    addLabels(row, rowWidget);
    // makeTrailingArea creates the buttons and chips, so it must run before the connects and the
    // refresh below, which use them.
    QWidget *trailing = makeTrailingArea(rowWidget);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    stack->addWidget(rowWidget);

    m_errorLabel = makeTokenLabel(
        QString(),
        [] {
            QFont font = tokens::rowDetailFont();
            font.setWeight(QFont::Medium);
            return font;
        }(),
        tokens::accentTan(), this);
    // Wraps its text, and refresh hides it while there is no error, so it adds no height then.
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(tokens::kCardRowInset, 0, tokens::kCardRowInset, 6);
    stack->addWidget(m_errorLabel);

    connect(m_recordButton, &QAbstractButton::clicked, this, &HotkeyRecorderView::startRecording);
    connect(m_resetButton, &QAbstractButton::clicked, this, &HotkeyRecorderView::resetRequested);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &HotkeyRecorderView::stopRecording);
    refresh();
}

// The symbol (when there is one), then the label over the description.
void HotkeyRecorderView::addLabels(QHBoxLayout *row, QWidget *rowWidget)
{
    // A symbol is added only when an icon name is given; its 16-pixel column and 8-pixel gap come
    // with it.
    if (!m_inputs.icon.isEmpty()) {
        auto *icon = new QLabel(rowWidget);
        icon->setFixedWidth(16);
        icon->setPixmap(platform::SystemSymbols::icon(m_inputs.icon, m_inputs.iconColor, QFont::DemiBold)
                            .pixmap(QSize(13, 13), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The stretches above and below centre the two texts vertically when the row is taller than
    // they are.
    texts->addStretch(1);
    auto *label = makeTokenLabel(m_inputs.label, tokens::rowLabelFont(), tokens::textPrimary(), rowWidget);
    label->setWordWrap(true);
    texts->addWidget(label);
    // The chip takes the room it needs; the description wraps beside it and the row grows,
    // so it is never cut.
    auto *description = m_description = new FittedLabel(m_inputs.description, rowWidget);
    description->setTextFont(tokens::rowDetailFont());
    description->setColor(tokens::withOpacity(tokens::textSecondary(), 0.82));
    // With no line limit the description wraps as far as it needs to. The ignored horizontal
    // policy keeps its unwrapped width from widening the row.
    description->setMaximumLines(std::numeric_limits<int>::max());
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(description);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(10);
}

// The chip with the record and reset buttons, and the status chip with its cancel
// button shown instead while recording.
QWidget *HotkeyRecorderView::makeTrailingArea(QWidget *parent)
{
    auto *trailing = new QWidget(parent);
    m_trailingArea = trailing;
    auto *area = new QHBoxLayout(trailing);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    area->addStretch(1);
    m_chip = new HotkeyChipView(m_inputs.valueText, trailing);
    area->addWidget(m_chip, 0, Qt::AlignVCenter);
    area->addSpacing(6);
    m_recordButton = new HotkeyIconButton(QStringLiteral("record.circle"), tokens::textSecondary(),
                                          QStringLiteral("Record"), m_inputs.tooltipPlacement, trailing);
    area->addWidget(m_recordButton, 0, Qt::AlignVCenter);
    area->addSpacing(4);
    m_resetButton = new HotkeyIconButton(QStringLiteral("arrow.counterclockwise"), tokens::textTertiary(),
                                         QStringLiteral("Reset"), m_inputs.tooltipPlacement, trailing);
    area->addWidget(m_resetButton, 0, Qt::AlignVCenter);

    // Both groups share one layout; refresh shows one and hides the other, and hidden widgets take
    // no room.
    m_statusChip = new StatusChip(m_inputs.kind == HotkeyRecorderKind::hold ? QStringLiteral("Hold shortcut…")
                                                                            : QStringLiteral("Press keys…"),
                                  trailing);
    area->addWidget(m_statusChip, 0, Qt::AlignVCenter);
    area->addSpacing(6);
    auto *cancel = new QToolButton(trailing);
    cancel->setAutoRaise(true);
    // Takes no focus, so the row keeps it; a focus change would end the capture through
    // focusOutEvent.
    cancel->setFocusPolicy(Qt::NoFocus);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setIcon(platform::SystemSymbols::icon(QStringLiteral("xmark"), tokens::textTertiary(), QFont::Bold));
    cancel->setIconSize(QSize(9, 9));
    cancel->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    m_cancelButton = cancel;
    area->addWidget(cancel, 0, Qt::AlignVCenter);
    fitTrailingArea();
    return trailing;
}

// The area keeps its width, widened where the chip needs more to show the whole
// shortcut: the key names here are longer than the Mac's symbols.
void HotkeyRecorderView::fitTrailingArea()
{
    // The chip, its two buttons with their spacings, and the spacing kept before the
    // cancel button.
    const int idle = m_chip->sizeHint().width() + 6 + HotkeyIconButton::kSide + 4 + HotkeyIconButton::kSide + 6;
    // The caller's width is used unless the idle group needs more. With a chip hint of 90 pixels,
    // idle is 106 plus twice kSide.
    m_trailingArea->setFixedWidth(std::max(qRound(m_inputs.trailingAreaWidth), idle));
}

HotkeyRecorderView::~HotkeyRecorderView()
{
    if (m_monitorInstalled)
        qApp->removeEventFilter(this);
}

void HotkeyRecorderView::setValueText(const QString &text)
{
    m_inputs.valueText = text;
    m_chip->setText(text);
    // A new text changes the chip's size hint, so the area's width is worked out again.
    fitTrailingArea();
}

void HotkeyRecorderView::setErrorText(const std::optional<QString> &text)
{
    m_inputs.errorText = text;
    refresh();
}

QString HotkeyRecorderView::shownError() const
{
    // An error set by the caller wins over one found during capture; an empty string counts as no
    // error.
    if (m_inputs.errorText && !m_inputs.errorText->isEmpty())
        return *m_inputs.errorText;
    if (m_localErrorText && !m_localErrorText->isEmpty())
        return *m_localErrorText;
    return QString();
}

void HotkeyRecorderView::startRecording()
{
    // A new capture starts clean: no held candidate, no earlier error and no translator state left
    // from the last capture.
    m_bestHoldCandidate.reset();
    m_bestHoldModifierCount = 0;
    m_localErrorText.reset();
    m_translator.reset();
    m_isRecording = true;
    // The flag stops a repeated call from installing the filter twice, and it tells stopRecording
    // whether to remove it.
    if (!m_monitorInstalled && qApp) {
        qApp->installEventFilter(this);
        m_monitorInstalled = true;
    }
    // Key events go to the focus widget: keep them inside this window.
    setFocus(Qt::OtherFocusReason);
    refresh();
}

void HotkeyRecorderView::stopRecording()
{
    // May be called when not recording, in which case it only refreshes; wasRecording keeps the
    // focus in place then.
    const bool wasRecording = m_isRecording;
    m_isRecording = false;
    if (m_monitorInstalled) {
        qApp->removeEventFilter(this);
        m_monitorInstalled = false;
    }
    m_bestHoldCandidate.reset();
    m_bestHoldModifierCount = 0;
    refresh();
    // The row held the focus for the capture: the record button that started it takes it
    // back (with the keyboard's ring, when it had one), so the next Tab goes on from there.
    if (wasRecording && hasFocus() && m_recordButton->isVisible())
        m_recordButton->setFocus(Qt::OtherFocusReason);
}

bool HotkeyRecorderView::eventFilter(QObject *, QEvent *event)
{
    if (!m_isRecording)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, so that no window shortcut fires; the key press that follows is ours.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Every key press and release is swallowed while recording, including those the translator
        // yields nothing for, so no other widget acts on them.
        if (const auto translated = m_translator.translate(*static_cast<QKeyEvent *>(event)))
            handleRecordingEvent(*translated);
        return true;
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
        // The keyboard went elsewhere: nothing more can be seen of this capture.
        stopRecording();
        // Returns false, so the deactivation still reaches its own receivers.
        return false;
    default:
        return false;
    }
}

void HotkeyRecorderView::hideEvent(QHideEvent *event)
{
    stopRecording();
    QWidget::hideEvent(event);
}

void HotkeyRecorderView::focusOutEvent(QFocusEvent *event)
{
    // Keys typed elsewhere are not meant for this capture.
    if (m_isRecording)
        stopRecording();
    QWidget::focusOutEvent(event);
}

void HotkeyRecorderView::handleRecordingEvent(const TranslatedKeyEvent &event)
{
    if (m_inputs.kind == HotkeyRecorderKind::hold) {
        handleHoldEvent(event);
        return;
    }
    const ToggleOutcome outcome = toggleShortcutFromEvent(event);
    switch (outcome.kind) {
    case ToggleOutcome::Kind::ignore:
        return;
    case ToggleOutcome::Kind::cancel:
        stopRecording();
        return;
    // The message is stored before stopRecording, whose refresh then shows it.
    case ToggleOutcome::Kind::error:
        m_localErrorText = outcome.message;
        stopRecording();
        return;
    case ToggleOutcome::Kind::shortcut:
        emit recorded(RecordedShortcutValue(outcome.shortcut));
        stopRecording();
        return;
    }
}

void HotkeyRecorderView::handleHoldEvent(const TranslatedKeyEvent &event)
{
    // Any key pressed during a hold capture ends it: Escape quietly, and any other key with the
    // hold error.
    if (event.type == TranslatedKeyEvent::Type::keyDown) {
        if (event.keyCode != kEscapeKeyCode)
            m_localErrorText = platform::productText(platform::ProductText::holdCaptureError);
        stopRecording();
        return;
    }
    // While modifiers are down, the candidate with the most modifiers so far is kept, and a tie
    // takes the newer one. Pressing command and then shift keeps command+shift; releasing shift
    // first leaves one modifier, fewer than 2, so that event is ignored.
    if (event.modifierFlags & kModifierKeys) {
        const auto candidate = holdShortcutFromEvent(event);
        if (!candidate || candidate->modifiers.size() < m_bestHoldModifierCount)
            return;
        m_bestHoldCandidate = candidate;
        m_bestHoldModifierCount = int(candidate->modifiers.size());
        return;
    }
    // Once no modifier is down, the best candidate, if there is one, is emitted and the capture
    // ends; a release with no candidate ends it with nothing recorded.
    if (m_bestHoldCandidate)
        emit recorded(RecordedShortcutValue(*m_bestHoldCandidate));
    stopRecording();
}

std::optional<QuillmereHoldShortcut> HotkeyRecorderView::holdShortcutFromEvent(const TranslatedKeyEvent &event)
{
    const QStringList modifiers = modifierNames(event.modifierFlags);
    if (modifiers.isEmpty())
        return std::nullopt;
    // Only command carries a side: right when the right-command flag is set, otherwise left.
    QMap<QString, QString> sides;
    if (modifiers.contains(QLatin1String("command")))
        sides.insert(QStringLiteral("command"),
                     (event.modifierFlags & keyflags::rightCommand) ? QStringLiteral("right") : QStringLiteral("left"));
    return makeHoldShortcut(modifiers, sides);
}

HotkeyRecorderView::ToggleOutcome HotkeyRecorderView::toggleShortcutFromEvent(const TranslatedKeyEvent &event)
{
    ToggleOutcome outcome;
    // Only key presses count; every other event returns the outcome untouched.
    if (event.type != TranslatedKeyEvent::Type::keyDown)
        return outcome;
    if (event.keyCode == kEscapeKeyCode) {
        outcome.kind = ToggleOutcome::Kind::cancel;
        return outcome;
    }
    const auto fail = [&outcome](platform::ProductText message) {
        outcome.kind = ToggleOutcome::Kind::error;
        outcome.message = platform::productText(message);
        return outcome;
    };
    // The function flag is allowed only with the forward-delete code or a code from 123 to 126;
    // any other key carrying it fails.
    const bool arrowOrForwardDelete =
        event.keyCode && (*event.keyCode == kForwardDeleteKeyCode || (*event.keyCode >= 123 && *event.keyCode <= 126));
    if ((event.modifierFlags & keyflags::function) && !arrowOrForwardDelete)
        return fail(platform::ProductText::functionKeyError);
    const QStringList modifiers = modifierNames(event.modifierFlags);
    // A toggle shortcut needs command or control among its modifiers.
    if (!modifiers.contains(QLatin1String("command")) && !modifiers.contains(QLatin1String("control")))
        return fail(platform::ProductText::toggleCaptureError);
    const QString name =
        event.keyCode ? keyNameForKeyCode(*event.keyCode).value_or(event.characters.toLower()) : QString();
    if (name.isEmpty())
        return fail(platform::ProductText::toggleCaptureError);
    outcome.kind = ToggleOutcome::Kind::shortcut;
    outcome.shortcut.key = name;
    outcome.shortcut.key_code = *event.keyCode;
    outcome.shortcut.modifiers = modifiers;
    normalizedToggleShortcut(outcome.shortcut);
    return outcome;
}

void HotkeyRecorderView::refresh()
{
    // Exactly one group is visible: either the idle chip with its buttons, or the status chip with
    // cancel.
    m_chip->setVisible(!m_isRecording);
    m_recordButton->setVisible(!m_isRecording);
    m_resetButton->setVisible(!m_isRecording);
    m_statusChip->setVisible(m_isRecording);
    m_cancelButton->setVisible(m_isRecording);
    const QString error = shownError();
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
}

} // namespace quillmere
