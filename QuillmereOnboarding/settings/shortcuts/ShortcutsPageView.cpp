#include "settings/shortcuts/ShortcutsPageView.h"

#include "components/AccessibleValue.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/FocusRing.h"
#include "components/SectionHeaderView.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsIconView.h"
#include "components/TokenLabel.h"
#include "components/WindowArrangementPreview.h"
#include "runtime_files/ConfigManager.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <utility>

namespace quillmere {
namespace {

// The line between rows, stronger than a card's usual one.
QColor rowDividerColor()
{
    return tokens::withOpacity(tokens::controlBorder(), 0.2);
}

QVBoxLayout *stackWithoutSpacing(QWidget *owner)
{
    auto *stack = new QVBoxLayout(owner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    return stack;
}

QLabel *passiveLabel(const QString &text, const QFont &font, const QColor &color)
{
    QLabel *label = makeTokenLabel(text, font, color);
    // The row under it is the button; inside a button a label would take the button's
    // text colour instead of its own.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

QString toggleText(const QuillmereToggleShortcut &shortcut)
{
    return toggleShortcutDisplayText(shortcut);
}

QString arrangementText(const QuillmereShortcutConfig &shortcuts, const QString &actionID)
{
    QuillmereToggleShortcut shortcut = shortcuts.window_arrangement.values.value(actionID);
    normalizedToggleShortcut(shortcut);
    return toggleShortcutDisplayText(shortcut);
}

QString setCountText(int count)
{
    return QString::asprintf("%lld set", static_cast<long long>(count));
}

} // namespace

ShortcutDisclosureRow::ShortcutDisclosureRow(const QString &symbol, const QString &title, const QString &description,
                                             bool descriptionOnOneLine, bool announcesState, QWidget *parent)
    : ClickableSurface(parent)
    , m_announcesState(announcesState)
{
    // Before anything makes the accessible interface, which is then kept.
    if (m_announcesState)
        setAccessibleValue(this, QStringLiteral("Collapsed"));
    setAccessibleName(title);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowTightVerticalInset, tokens::kCardRowInset,
                             tokens::kCardRowTightVerticalInset);
    line->setSpacing(10);
    if (!symbol.isEmpty()) {
        auto *icon = new SettingsIconView(symbol, tokens::textTertiary(), 16, SettingsIconStyle::glyph);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = passiveLabel(title, tokens::rowLabelFont(), tokens::textPrimary());
    texts->addWidget(m_title);
    QLabel *detail =
        passiveLabel(description, tokens::rowDetailFont(), tokens::withOpacity(tokens::textSecondary(), 0.82));
    detail->setWordWrap(!descriptionOnOneLine);
    if (descriptionOnOneLine)
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    m_count = passiveLabel(QString(), tokens::captionFont(), tokens::textTertiary());
    line->addWidget(m_count, 0, Qt::AlignVCenter);
    // A 10 pt glyph.
    m_chevron =
        new SettingsIconView(QStringLiteral("chevron.down"), tokens::textTertiary(), 13.5, SettingsIconStyle::glyph);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_chevron, 0, Qt::AlignVCenter);
}

void ShortcutDisclosureRow::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_chevron->setSystemName(chevronSymbol());
    if (m_announcesState)
        setAccessibleValue(this, expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

QString ShortcutDisclosureRow::chevronSymbol() const
{
    return m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

QString ShortcutDisclosureRow::countText() const
{
    return m_count->text();
}

void ShortcutDisclosureRow::setCountText(const QString &text)
{
    m_count->setText(text);
}

QString ShortcutDisclosureRow::title() const
{
    return m_title->text();
}

void ShortcutDisclosureRow::paintEvent(QPaintEvent *)
{
    // Plain: no chrome, only the keyboard focus.
    if (!focusring::isVisible(this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(focusRingPen());
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
}

ShortcutDisclosureContent::ShortcutDisclosureContent(std::function<QWidget *()> build, QWidget *parent)
    : QWidget(parent)
    , m_build(std::move(build))
    , m_animation(new QPropertyAnimation(this, "reveal", this))
{
    // Layouts ask a widget for its height for a width only when its policy says so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    hide();
}

void ShortcutDisclosureContent::ensureContent()
{
    if (m_content)
        return;
    m_content = std::exchange(m_build, nullptr)();
    m_content->setParent(this);
    m_content->show();
    placeContent();
    updateGeometry();
}

void ShortcutDisclosureContent::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    if (open)
        ensureContent();
    m_animation->stop();
    const QWidget *holder = parentWidget();
    if (!holder || !holder->isVisible()) {
        setReveal(open ? 1 : 0);
        setVisible(open);
        return;
    }
    show();
    m_animation->setStartValue(m_reveal);
    m_animation->setEndValue(open ? 1.0 : 0.0);
    m_animation->start();
}

void ShortcutDisclosureContent::setReveal(qreal reveal)
{
    m_reveal = std::clamp(reveal, 0.0, 1.0);
    updateGeometry();
}

bool ShortcutDisclosureContent::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

int ShortcutDisclosureContent::contentHeight(int width) const
{
    if (!m_content)
        return 0;
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

QSize ShortcutDisclosureContent::sizeHint() const
{
    const int width = m_content ? m_content->sizeHint().width() : 0;
    return {width, qRound(contentHeight(width) * m_reveal)};
}

QSize ShortcutDisclosureContent::minimumSizeHint() const
{
    return {m_content ? m_content->minimumSizeHint().width() : 0, sizeHint().height()};
}

int ShortcutDisclosureContent::heightForWidth(int width) const
{
    return qRound(contentHeight(width) * m_reveal);
}

void ShortcutDisclosureContent::placeContent()
{
    if (m_content)
        m_content->setGeometry(0, 0, width(), contentHeight(width()));
}

bool ShortcutDisclosureContent::event(QEvent *event)
{
    // The content is in no layout of ours: its own changes (a group opening inside it,
    // an error appearing) arrive as a layout request.
    if (event->type() == QEvent::LayoutRequest) {
        placeContent();
        updateGeometry();
    }
    return QWidget::event(event);
}

void ShortcutDisclosureContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

ShortcutsPageView::ShortcutsPageView(const AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_manager(context.configManager)
    , m_model(new ShortcutsPageModel(*context.configManager, this))
{
    QVBoxLayout *page = stackWithoutSpacing(this);
    page->addWidget(new SectionHeaderView(QStringLiteral("Speaking")));
    page->addSpacing(kCompactSectionHeaderGap);
    page->addWidget(speakingCard());
    page->addSpacing(kCompactSectionGap);
    page->addWidget(new SectionHeaderView(QStringLiteral("Window controls")));
    page->addSpacing(kCompactSectionHeaderGap);
    page->addWidget(windowControlsCard());
    page->addSpacing(kCompactSectionGap);
    page->addWidget(advancedSection());
    page->addSpacing(8);
    page->addWidget(windowArrangementSection());
    page->addStretch(1);

    connect(m_manager, &ConfigManager::configChanged, this, &ShortcutsPageView::refresh);
    connect(m_model, &ShortcutsPageModel::errorsChanged, this, &ShortcutsPageView::refresh);
    refresh();
}

HotkeyRecorderView *ShortcutsPageView::addRow(const QString &fieldID, const QString &label, const QString &description,
                                              HotkeyRecorderKind kind, HotkeyTooltipPlacement placement,
                                              std::function<QString(const QuillmereShortcutConfig &)> valueText)
{
    HotkeyRecorderView::Inputs inputs;
    inputs.label = label;
    inputs.description = description;
    inputs.kind = kind;
    inputs.iconColor = tokens::textTertiary();
    inputs.tooltipPlacement = placement;
    inputs.trailingAreaWidth = kTrailingAreaWidth;
    auto *view = new HotkeyRecorderView(inputs);
    connect(view, &HotkeyRecorderView::recorded, m_model,
            [model = m_model, fieldID](const RecordedShortcutValue &value) { model->record(fieldID, value); });
    m_rows.insert(fieldID, {view, std::move(valueText), std::nullopt, std::nullopt});
    return view;
}

QWidget *ShortcutsPageView::toggleRowsStack(const QList<ToggleShortcutRowDefinition> &rows)
{
    auto *holder = new QWidget;
    QVBoxLayout *stack = stackWithoutSpacing(holder);
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const ToggleShortcutRowDefinition &row = rows.at(index);
        if (index > 0)
            stack->addWidget(new Divider(rowDividerColor()));
        HotkeyRecorderView *view =
            addRow(row.fieldID, row.label, row.description, HotkeyRecorderKind::toggle,
                   index == 0 ? HotkeyTooltipPlacement::below : HotkeyTooltipPlacement::above,
                   [keyPath = row.keyPath](const QuillmereShortcutConfig &s) { return toggleText(s.*keyPath); });
        connect(view, &HotkeyRecorderView::resetRequested, m_model,
                [model = m_model, row] { model->clearToggleRow(row); });
        stack->addWidget(view);
    }
    return holder;
}

QWidget *ShortcutsPageView::speakingCard()
{
    auto *content = new QWidget;
    QVBoxLayout *stack = stackWithoutSpacing(content);
    HotkeyRecorderView *hold =
        addRow(QLatin1String(ShortcutsPageModel::kOnDemandHoldFieldID), QStringLiteral("Hold to speak"),
               QStringLiteral("Hold to record, then release to stop."), HotkeyRecorderKind::hold,
               HotkeyTooltipPlacement::below,
               [](const QuillmereShortcutConfig &s) { return holdShortcutDisplayText(s.on_demand_hold); });
    connect(hold, &HotkeyRecorderView::resetRequested, m_model, &ShortcutsPageModel::resetOnDemandHold);
    stack->addWidget(hold);
    stack->addWidget(new Divider(rowDividerColor()));
    HotkeyRecorderView *toggle = addRow(
        QLatin1String(ShortcutsPageModel::kOnDemandToggleFieldID), QStringLiteral("Tap to start or stop"),
        QStringLiteral("Press once to start and again to stop."), HotkeyRecorderKind::toggle,
        HotkeyTooltipPlacement::above, [](const QuillmereShortcutConfig &s) { return toggleText(s.on_demand_toggle); });
    connect(toggle, &HotkeyRecorderView::resetRequested, m_model, &ShortcutsPageModel::resetOnDemandToggle);
    stack->addWidget(toggle);
    return settingsCardSurface(content);
}

QWidget *ShortcutsPageView::windowControlsCard()
{
    auto *content = new QWidget;
    QVBoxLayout *stack = stackWithoutSpacing(content);
    stack->addWidget(toggleRowsStack(windowControlShortcutRows()));
    stack->addWidget(new Divider(rowDividerColor()));
    HotkeyRecorderView *lock =
        addRow(QLatin1String(ShortcutsPageModel::kLockWindowFieldID), QStringLiteral("Hold to lock window"),
               QStringLiteral("Keep the current window active while held."), HotkeyRecorderKind::hold,
               HotkeyTooltipPlacement::above, [](const QuillmereShortcutConfig &s) {
                   return s.lock_window_enabled ? holdShortcutDisplayText(s.lock_window) : QString();
               });
    connect(lock, &HotkeyRecorderView::resetRequested, m_model, &ShortcutsPageModel::resetLockWindow);
    stack->addWidget(lock);
    return settingsCardSurface(content);
}

QWidget *ShortcutsPageView::advancedSection()
{
    auto *section = new QWidget;
    QVBoxLayout *stack = stackWithoutSpacing(section);
    stack->addWidget(new SectionHeaderView(QStringLiteral("Advanced")));
    stack->addSpacing(kCompactSectionHeaderGap);

    auto *card = new QWidget;
    QVBoxLayout *cardStack = stackWithoutSpacing(card);
    m_zoneLayoutsRow =
        new ShortcutDisclosureRow(QStringLiteral("square.grid.2x2"), QStringLiteral("Zone layouts"),
                                  QStringLiteral("Shortcuts for switching between 4, 6, and 8 zones."), true, false);
    connect(m_zoneLayoutsRow, &QAbstractButton::clicked, this, &ShortcutsPageView::toggleAdvancedShortcuts);
    cardStack->addWidget(m_zoneLayoutsRow);
    m_advancedContent = new ShortcutDisclosureContent([this] { return advancedRows(); }, card);
    cardStack->addWidget(m_advancedContent);
    stack->addWidget(settingsCardSurface(card));
    return section;
}

QWidget *ShortcutsPageView::advancedRows()
{
    auto *rows = new QWidget;
    QVBoxLayout *rowsStack = stackWithoutSpacing(rows);
    rowsStack->addWidget(new Divider(rowDividerColor()));
    rowsStack->addWidget(toggleRowsStack(zoneLayoutShortcutRows()));
    // Built after the page: the new rows take the configuration's values now.
    refresh();
    return rows;
}

QWidget *ShortcutsPageView::windowArrangementSection()
{
    auto *section = new QWidget;
    QVBoxLayout *stack = stackWithoutSpacing(section);
    stack->setSpacing(8);
    m_windowArrangementRow =
        new ShortcutDisclosureRow(QStringLiteral("rectangle.split.2x2"), QStringLiteral("Window arrangement"),
                                  QStringLiteral("Optional shortcuts to move and resize windows."), false, true);
    connect(m_windowArrangementRow, &QAbstractButton::clicked, this,
            &ShortcutsPageView::toggleWindowArrangementShortcuts);
    stack->addWidget(settingsCardSurface(m_windowArrangementRow));
    m_windowArrangementContent = new ShortcutDisclosureContent([this] { return windowArrangementGroups(); }, section);
    stack->addWidget(m_windowArrangementContent);
    return section;
}

QWidget *ShortcutsPageView::windowArrangementGroups()
{
    auto *content = new QWidget;
    QVBoxLayout *contentStack = stackWithoutSpacing(content);
    contentStack->setContentsMargins(tokens::kCardRowInset, 0, 0, 0);
    contentStack->setSpacing(8);
    QLabel *intro = makeTokenLabel(QStringLiteral("Set only the shortcuts you want. Every action is also available "
                                                  "from the menu bar \u2192 Arrange Window."),
                                   tokens::rowDetailFont(), tokens::textSecondary());
    intro->setWordWrap(true);
    intro->setContentsMargins(0, 4, 0, 4);
    contentStack->addWidget(intro);
    for (const WindowArrangementShortcutGroup &group : windowArrangementShortcutGroups())
        contentStack->addWidget(arrangementGroupCard(group));
    QLabel *note = makeTokenLabel(QStringLiteral("Uses Quillmere\u2019s Accessibility permission. Gaze calibration "
                                                 "and zone settings stay unchanged."),
                                  tokens::captionFont(), tokens::textTertiary());
    note->setWordWrap(true);
    note->setContentsMargins(0, 4, 0, 0);
    contentStack->addWidget(note);
    // Built after the page: the group counts and open rows take the configuration now.
    refresh();
    return content;
}

QWidget *ShortcutsPageView::arrangementGroupCard(const WindowArrangementShortcutGroup &group)
{
    auto *card = new QWidget;
    QVBoxLayout *cardStack = stackWithoutSpacing(card);
    auto *row = new ShortcutDisclosureRow(QString(), group.title, group.description, false, true);
    connect(row, &QAbstractButton::clicked, this, [this, id = group.id] { toggleArrangementGroup(id); });
    cardStack->addWidget(row);

    auto *content = new ShortcutDisclosureContent([this, group] { return arrangementActions(group); }, card);
    cardStack->addWidget(content);
    const bool expanded = m_expandedArrangementGroups.contains(group.id);
    row->setExpanded(expanded);
    content->setOpen(expanded);
    m_groups.insert(group.id, {row, content, group});
    return settingsCardSurface(card);
}

QWidget *ShortcutsPageView::arrangementActions(const WindowArrangementShortcutGroup &group)
{
    auto *actions = new QWidget;
    QVBoxLayout *actionsStack = stackWithoutSpacing(actions);
    for (const WindowArrangementAction &action : group.actions) {
        actionsStack->addWidget(new Divider(rowDividerColor()));
        auto *line = new QHBoxLayout;
        line->setContentsMargins(tokens::kCardRowInset, 0, 0, 0);
        line->setSpacing(0);
        line->addWidget(new WindowArrangementPreview(action), 0, Qt::AlignVCenter);
        HotkeyRecorderView *view =
            addRow(ShortcutsPageModel::windowArrangementFieldID(action), action.title, action.detail,
                   HotkeyRecorderKind::toggle, HotkeyTooltipPlacement::above,
                   [id = action.id](const QuillmereShortcutConfig &s) { return arrangementText(s, id); });
        connect(view, &HotkeyRecorderView::resetRequested, m_model,
                [model = m_model, action] { model->clearWindowArrangement(action); });
        line->addWidget(view, 1);
        actionsStack->addLayout(line);
    }
    refresh();
    return actions;
}

HotkeyRecorderView *ShortcutsPageView::recorderRow(const QString &fieldID) const
{
    if (!m_rows.contains(fieldID))
        const_cast<ShortcutsPageView *>(this)->buildAllSections();
    return m_rows.value(fieldID).view;
}

void ShortcutsPageView::buildAllSections()
{
    m_advancedContent->ensureContent();
    m_windowArrangementContent->ensureContent();
    for (const Group &group : std::as_const(m_groups))
        group.content->ensureContent();
}

void ShortcutsPageView::ensureWindowArrangementGroups() const
{
    m_windowArrangementContent->ensureContent();
}

ShortcutDisclosureRow *ShortcutsPageView::arrangementGroupRow(const QString &groupID) const
{
    ensureWindowArrangementGroups();
    return m_groups.value(groupID).row;
}

ShortcutDisclosureContent *ShortcutsPageView::arrangementGroupContent(const QString &groupID) const
{
    ensureWindowArrangementGroups();
    return m_groups.value(groupID).content;
}

void ShortcutsPageView::toggleAdvancedShortcuts()
{
    m_showsAdvancedShortcuts = !m_showsAdvancedShortcuts;
    m_zoneLayoutsRow->setExpanded(m_showsAdvancedShortcuts);
    m_advancedContent->setOpen(m_showsAdvancedShortcuts);
}

void ShortcutsPageView::toggleWindowArrangementShortcuts()
{
    m_showsWindowArrangementShortcuts = !m_showsWindowArrangementShortcuts;
    m_windowArrangementRow->setExpanded(m_showsWindowArrangementShortcuts);
    m_windowArrangementContent->setOpen(m_showsWindowArrangementShortcuts);
}

void ShortcutsPageView::toggleArrangementGroup(const QString &groupID)
{
    ensureWindowArrangementGroups();
    const auto group = m_groups.constFind(groupID);
    if (group == m_groups.constEnd())
        return;
    if (!m_expandedArrangementGroups.remove(groupID))
        m_expandedArrangementGroups.insert(groupID);
    const bool expanded = m_expandedArrangementGroups.contains(groupID);
    group->row->setExpanded(expanded);
    group->content->setOpen(expanded);
}

void ShortcutsPageView::refresh()
{
    const QuillmereShortcutConfig &shortcuts = m_manager->config().shortcuts;
    // Setting a row's texts lays it out again, even unchanged: only changes are passed on.
    for (auto row = m_rows.begin(); row != m_rows.end(); ++row) {
        if (!row->view)
            continue;
        const QString value = row->valueText(shortcuts);
        if (row->shownValue != value) {
            row->view->setValueText(value);
            row->shownValue = value;
        }
        const std::optional<QString> error = m_model->error(row.key());
        if (row->shownError != error.value_or(QString())) {
            row->view->setErrorText(error);
            row->shownError = error.value_or(QString());
        }
    }
    m_zoneLayoutsRow->setCountText(QString::asprintf("%lld of %lld set",
                                                     static_cast<long long>(zoneLayoutSetCount(shortcuts)),
                                                     static_cast<long long>(zoneLayoutShortcutRows().size())));
    m_windowArrangementRow->setCountText(setCountText(windowArrangementSetCount(shortcuts)));
    for (const Group &group : std::as_const(m_groups))
        group.row->setCountText(setCountText(windowArrangementGroupSetCount(group.group, shortcuts)));
}

} // namespace quillmere
