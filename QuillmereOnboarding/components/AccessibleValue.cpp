#include "components/AccessibleValue.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace quillmere {

namespace {

constexpr const char *kValueProperty = "quillmereAccessibleValue";
constexpr const char *kHiddenProperty = "quillmereAccessibleHidden";

// A button is read as a button with a value; only one that opens a menu is a menu button.
QAccessible::Role valuedRole(QWidget *widget)
{
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button)
        return QAccessible::StaticText;
    const auto *push = qobject_cast<QPushButton *>(button);
    const auto *tool = qobject_cast<QToolButton *>(button);
    if ((push && push->menu()) || (tool && tool->menu()))
        return QAccessible::ButtonMenu;
    return QAccessible::Button;
}

class ValuedWidget : public QAccessibleWidget
{
public:
    explicit ValuedWidget(QWidget *widget)
        : QAccessibleWidget(widget, valuedRole(widget))
    {
    }

    // Asked each time: a menu may be given after the interface was made.
    QAccessible::Role role() const override { return valuedRole(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(kValueProperty).toString();
        // A button without a name of its own is read by the text it paints, as it paints it.
        const auto *button = qobject_cast<const QAbstractButton *>(widget());
        if (t == QAccessible::Name && button && widget()->accessibleName().isEmpty())
            return button->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton *>(widget()) && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget()); button && button->isEnabled())
                button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// Decoration: no name, no children, and not shown, so screen readers pass over it.
class HiddenWidget : public QAccessibleWidget
{
public:
    explicit HiddenWidget(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }

    QString text(QAccessible::Text) const override { return QString(); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

QAccessibleInterface *valuedWidgetFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(kHiddenProperty).toBool())
        return new HiddenWidget(widget);
    if (widget && widget->property(kValueProperty).isValid())
        return new ValuedWidget(widget);
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(valuedWidgetFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void hideFromAccessibility(QWidget *widget)
{
    installFactory();
    widget->setProperty(kHiddenProperty, true);
    // An interface made earlier (setting a name makes one) is dropped, so that the next
    // one asked for comes from the factory.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<HiddenWidget *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    widget->setAccessibleName(QString());
    widget->setFocusPolicy(Qt::NoFocus);
}

void setAccessibleValue(QWidget *widget, const QString &value)
{
    installFactory();
    widget->setProperty(kValueProperty, value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

QString accessibleValue(const QWidget *widget)
{
    return widget->property(kValueProperty).toString();
}

} // namespace quillmere
