/*
 * Exposes the painted vocabulary list to assistive technology through a factory that gives each
 * VocabularyEntryListView a ListInterface, whose children are RowInterface objects made on demand,
 * one per row asked for, and registered with Qt's accessibility registry. A row interface keeps
 * only the list pointer and its index and reads the list's entries, geometry and current row on
 * every query, so one left behind by a shrinking list reports itself invalid. ListInterface
 * remembers the registered ids of the rows it made, and rowsChanged finds it through
 * madeInterfaces, drops those rows and announces a reorder, so later queries make fresh rows. Row
 * actions go back to the list through setCurrentRow, requestEdit and requestRemoval.
 */
#include "vocabulary/VocabularyEntryListAccessible.h"

#include "runtime_files/ShownText.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEntryListView.h"
#include "vocabulary/VocabularyPageRules.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <utility>

namespace quillmere::vocabularyaccessibility {
namespace {

const QString &editAction()
{
    static const QString name = QStringLiteral("Edit vocabulary");
    return name;
}

const QString &removeAction()
{
    static const QString name = QStringLiteral("Remove vocabulary");
    return name;
}

// One painted row. It reads the list each time it is asked, and is dropped whenever the
// list shows other rows.
class RowInterface : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowInterface(VocabularyEntryListView *list, qsizetype row)
        : m_list(list)
        , m_row(row)
    {
    }

    // Valid only while the list widget exists (the QPointer turns null once it is destroyed) and
    // the index is below the current entry count: row 5 of a list now holding 3 entries is
    // invalid, and every other method checks this before reading entries.
    bool isValid() const override { return m_list && m_row < m_list->entries().size(); }
    QObject *object() const override { return nullptr; }
    // Assistive technology locates the row through the native window of the list's top-level
    // widget.
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        const VocabularyEntry &entry = m_list->entries().at(m_row);
        switch (t) {
        case QAccessible::Name:
            return text::cappedForDisplay(text::trimmed(entry.replacementWord), text::kShownLabelMaxLength);
        case QAccessible::Description:
            // The state badge label and the detail line joined by a middle dot: the same two texts
            // the row paints under its word.
            return vocabularyStateLabel(entry) + QStringLiteral(" \u00B7 ") + vocabularyDetailLine(entry);
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override { }

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // rowRect is in the list's own coordinates, while accessibility rectangles are global, so
        // only the top-left corner is mapped and the size kept.
        const QRect row = m_list->rowRect(m_row);
        return QRect(m_list->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        const bool current = m_list->currentRow() == m_row;
        state.selected = current;
        state.focused = current && m_list->hasFocus();
        // The part of the list actually shown, which is smaller than the list when it sits in a
        // scroll area; a row outside it, or any row of a hidden list, is offscreen.
        const QRect shown = m_list->visibleRegion().boundingRect();
        state.offscreen = !m_list->isVisible() || !shown.intersects(m_list->rowRect(m_row));
        state.invisible = !m_list->isVisible();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; any other interface type gets null.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return isValid() ? QStringList{editAction(), removeAction()} : QStringList();
    }
    QString localizedActionName(const QString &name) const override { return name; }
    QString localizedActionDescription(const QString &name) const override { return name; }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == editAction())
            return {QStringLiteral("Return")};
        if (name == removeAction())
            return {QStringLiteral("Delete")};
        return {};
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        // The list's pointer is kept: an action may make the list publish other rows,
        // which deletes this interface.
        VocabularyEntryListView *list = m_list;
        const qsizetype row = m_row;
        if (name == editAction()) {
            list->setCurrentRow(row);
            list->requestEdit(row);
        } else if (name == removeAction()) {
            list->setCurrentRow(row);
            list->requestRemoval(row);
        }
    }

private:
    QPointer<VocabularyEntryListView> m_list;
    qsizetype m_row;
};

class ListInterface;

// The lists' interfaces made so far: a list that changes drops its items without asking
// Qt for an interface, which would load the accessibility plugins.
QHash<const QObject *, ListInterface *> &madeInterfaces()
{
    // Keyed by the list widget, so a list is looked up without asking Qt for its interface.
    static QHash<const QObject *, ListInterface *> made;
    return made;
}

class ListInterface : public QAccessibleWidget
{
public:
    explicit ListInterface(VocabularyEntryListView *list)
        : QAccessibleWidget(list, QAccessible::List)
        , m_list(list)
    {
        // Registered here so that rowsChanged can drop this interface's rows directly.
        madeInterfaces().insert(m_list, this);
    }
    ~ListInterface() override
    {
        // Deregistered first so rowsChanged never reaches an interface that is being destroyed;
        // its row interfaces go with it.
        madeInterfaces().remove(m_list);
        dropRows();
    }

    VocabularyEntryListView *list() const { return static_cast<VocabularyEntryListView *>(widget()); }

    // Qt counts children as int while the entry count is a qsizetype, so the count is clamped at
    // INT_MAX.
    int childCount() const override { return int(std::min<qsizetype>(list()->entries().size(), INT_MAX)); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A row made before is looked up by its registry id, so the same interface object answers
        // for a row until dropRows runs.
        if (const auto id = m_rows.constFind(index); id != m_rows.cend())
            return QAccessible::accessibleInterface(*id);
        auto *row = new RowInterface(list(), index);
        // The registry owns the new interface from here on; the id kept in m_rows is what dropRows
        // later deletes.
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Searches only the rows made so far, not every entry; a row never asked for cannot be a
        // child passed in.
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return int(it.key());
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Qt passes screen coordinates; a point outside the list's rectangle has no child.
        const QPoint local = list()->mapFromGlobal(QPoint(x, y));
        if (!list()->rect().contains(local))
            return nullptr;
        const qsizetype row = list()->rowAt(local.y());
        return row >= 0 ? child(int(row)) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        // No focused child unless the list itself has the focus and a current row.
        if (!list()->hasFocus() || list()->currentRow() < 0)
            return nullptr;
        return child(int(list()->currentRow()));
    }

    void dropRows()
    {
        // The map is swapped out first, so m_rows is already empty while the ids from its old
        // contents are deleted.
        const QHash<int, QAccessible::Id> rows = std::exchange(m_rows, {});
        for (const QAccessible::Id id : rows)
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    const QObject *m_list;
    // Mutable because the const child() caches each row it makes.
    mutable QHash<int, QAccessible::Id> m_rows;
};

QAccessibleInterface *listFactory(const QString &, QObject *object)
{
    // Any other object gets null here and is left to Qt's other factories.
    if (auto *list = qobject_cast<VocabularyEntryListView *>(object))
        return new ListInterface(list);
    return nullptr;
}

} // namespace

void install()
{
    // A function-local static runs the lambda once per process, so repeated calls install the
    // factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void rowsChanged(VocabularyEntryListView *list)
{
    // value() gives null when no interface was made for this list yet; then there are no rows to
    // drop.
    if (ListInterface *made = madeInterfaces().value(list))
        made->dropRows();
    // The reorder is only announced while accessibility is active, so a list nobody reads triggers
    // no accessibility work.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(list, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void currentRowChanged(VocabularyEntryListView *list)
{
    if (!QAccessible::isActive())
        return;
    // This may create the list's interface through the factory; with no current row, child(-1)
    // returns null and no focus event is sent.
    QAccessibleInterface *owner = QAccessible::queryAccessibleInterface(list);
    if (QAccessibleInterface *row = owner ? owner->child(int(list->currentRow())) : nullptr) {
        QAccessibleEvent event(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace quillmere::vocabularyaccessibility
