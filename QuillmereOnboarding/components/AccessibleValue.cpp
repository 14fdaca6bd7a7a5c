#include "components/AccessibleValue.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QProgressBar>
#include <QVariant>
#include <QWidget>

namespace quillmere {

namespace {

constexpr const char *kValueProperty = "quillmereAccessibleValue";

class ValuedWidget : public QAccessibleWidget
{
public:
    explicit ValuedWidget(QWidget *widget)
        : QAccessibleWidget(widget,
                            qobject_cast<QAbstractButton *>(widget) ? QAccessible::ButtonMenu : QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(kValueProperty).toString();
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

QAccessibleInterface *valuedWidgetFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(kValueProperty).isValid())
        return new ValuedWidget(widget);
    return nullptr;
}

} // namespace

void setAccessibleValue(QWidget *widget, const QString &value)
{
    static const bool installed = [] {
        QAccessible::installFactory(valuedWidgetFactory);
        return true;
    }();
    Q_UNUSED(installed);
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
