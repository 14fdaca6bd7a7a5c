#pragma once

#include "components/HotkeyRecorderView.h"
#include "settings/shortcuts/ShortcutsPageModel.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;
class QWidget;

namespace quillmere {

// What the shortcuts page's sections share.
namespace shortcutspage {

inline constexpr int kSectionHeaderGap = 4;
inline constexpr int kSectionGap = 16;
inline constexpr int kTrailingAreaWidth = 156;

// The line between rows, stronger than a card's usual one.
QColor rowDividerColor();
// A column on `owner` with no margins and no spacing.
QVBoxLayout *stackWithoutSpacing(QWidget *owner);
// "3 set".
QString setCountText(int count);

} // namespace shortcutspage

// One recorder row: the field it records (see ShortcutsPageModel), what it says, the
// value it shows from the configuration and what its reset asks of the model.
struct ShortcutRecorderRow {
    QString fieldID;
    QString label;
    QString description;
    HotkeyRecorderKind kind = HotkeyRecorderKind::toggle;
    HotkeyTooltipPlacement placement = HotkeyTooltipPlacement::above;
    std::function<QString(const QuillmereShortcutConfig &)> valueText;
    std::function<void(ShortcutsPageModel &)> reset;
};

// The recorder rows of the shortcuts page by field id. A row made here records and
// resets through the page model and shows the configuration's value and the model's
// message for its field at each refresh; the sections only say which rows they hold.
class ShortcutRecorderRows
{
public:
    explicit ShortcutRecorderRows(ShortcutsPageModel *model);

    HotkeyRecorderView *add(ShortcutRecorderRow row);
    // The toggle rows of `rows` one under the other, a divider between each two; the
    // first one's tooltip opens below it, the others' above.
    QWidget *toggleRowsStack(const QList<ToggleShortcutRowDefinition> &rows);

    bool contains(const QString &fieldID) const { return m_rows.contains(fieldID); }
    HotkeyRecorderView *view(const QString &fieldID) const { return m_rows.value(fieldID).view; }
    // Setting a row's texts lays it out again, even unchanged: only changes are passed on.
    void refresh(const QuillmereShortcutConfig &shortcuts);

private:
    struct Row {
        QPointer<HotkeyRecorderView> view;
        std::function<QString(const QuillmereShortcutConfig &)> valueText;
        // What the row shows, so that a refresh touches only the rows that change.
        std::optional<QString> shownValue;
        std::optional<QString> shownError;
    };

    ShortcutsPageModel *m_model;
    QHash<QString, Row> m_rows;
};

} // namespace quillmere
