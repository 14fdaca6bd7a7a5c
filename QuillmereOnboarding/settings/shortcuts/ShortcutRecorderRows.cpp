/*
 * Keeps the recorder rows of the shortcuts page by field id and wires each one to the page model.
 * add builds a HotkeyRecorderView from a row description, sends its recorded values and reset
 * requests to the model, and stores the view together with the function that reads its value from
 * the configuration. toggleRowsStack builds a column of such rows from toggle row definitions.
 * refresh then pushes the current value and the model's message into each stored row, but only
 * where they differ from what that row last showed.
 */
#include "settings/shortcuts/ShortcutRecorderRows.h"

#include "components/DesignTokens.h"
#include "components/Divider.h"

#include <QBoxLayout>

#include <utility>

namespace quillmere {

namespace shortcutspage {

QColor rowDividerColor()
{
    // The control border at 20% opacity.
    return tokens::withOpacity(tokens::controlBorder(), 0.2);
}

QVBoxLayout *stackWithoutSpacing(QWidget *owner)
{
    auto *stack = new QVBoxLayout(owner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    return stack;
}

QString setCountText(int count)
{
    // The int is widened for %lld: 3 gives "3 set", 0 gives "0 set".
    return QString::asprintf("%lld set", static_cast<long long>(count));
}

} // namespace shortcutspage

using namespace shortcutspage;

ShortcutRecorderRows::ShortcutRecorderRows(ShortcutsPageModel *model)
    : m_model(model)
{
}

HotkeyRecorderView *ShortcutRecorderRows::add(ShortcutRecorderRow row)
{
    HotkeyRecorderView::Inputs inputs;
    inputs.label = row.label;
    inputs.description = row.description;
    inputs.kind = row.kind;
    inputs.iconColor = tokens::textTertiary();
    inputs.tooltipPlacement = row.placement;
    inputs.trailingAreaWidth = kTrailingAreaWidth;
    auto *view = new HotkeyRecorderView(inputs);
    // The model is the connection context, so the connection ends with the model; the lambda
    // captures the model pointer and field id by value, not the row.
    QObject::connect(view, &HotkeyRecorderView::recorded, m_model,
                     [model = m_model, fieldID = row.fieldID](const RecordedShortcutValue &value) {
                         model->record(fieldID, value);
                     });
    QObject::connect(view, &HotkeyRecorderView::resetRequested, m_model,
                     [model = m_model, reset = std::move(row.reset)] { reset(*model); });
    // A field id that is already held has its entry replaced. Shown values start empty, so the
    // first refresh sets both texts of the new row.
    m_rows.insert(row.fieldID, {view, std::move(row.valueText), std::nullopt, std::nullopt});
    return view;
}

QWidget *ShortcutRecorderRows::toggleRowsStack(const QList<ToggleShortcutRowDefinition> &rows)
{
    auto *holder = new QWidget;
    QVBoxLayout *stack = stackWithoutSpacing(holder);
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const ToggleShortcutRowDefinition &row = rows.at(index);
        // Dividers go only between rows, never above the first.
        if (index > 0)
            stack->addWidget(new Divider(rowDividerColor()));
        stack->addWidget(add({row.fieldID, row.label, row.description, HotkeyRecorderKind::toggle,
                              index == 0 ? HotkeyTooltipPlacement::below : HotkeyTooltipPlacement::above,
                              [keyPath = row.keyPath](const QuillmereShortcutConfig &s) {
                                  // Reads the row's own configuration field through its member
                                  // pointer.
                                  return toggleShortcutDisplayText(s.*keyPath);
                              },
                              [row](ShortcutsPageModel &model) { model.clearToggleRow(row); }}));
    }
    return holder;
}

void ShortcutRecorderRows::refresh(const QuillmereShortcutConfig &shortcuts)
{
    for (auto row = m_rows.begin(); row != m_rows.end(); ++row) {
        // A view destroyed with its widget tree leaves a null QPointer; its entry stays in the
        // table but is skipped.
        if (!row->view)
            continue;
        const QString value = row->valueText(shortcuts);
        if (row->shownValue != value) {
            row->view->setValueText(value);
            row->shownValue = value;
        }
        const std::optional<QString> error = m_model->error(row.key());
        // No message and an empty message compare alike here, so a change between them is not
        // passed on; when a change is passed on, the view gets the optional itself.
        if (row->shownError != error.value_or(QString())) {
            row->view->setErrorText(error);
            row->shownError = error.value_or(QString());
        }
    }
}

} // namespace quillmere
