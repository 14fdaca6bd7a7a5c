#include "components/CutText.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace quillmere::cuttext {

namespace {

// What this rule last put in a control, told apart from what the control's owner set.
constexpr const char *kTipProperty = "quillmereCutTextTip";
constexpr const char *kNameProperty = "quillmereCutTextName";

} // namespace

void showWhole(QWidget *control, const QString &whole, bool cut)
{
    // A name the control's owner gave stays; the whole text is then its description. A
    // button whose text is the whole one is read by that text, which follows every change.
    const QString ruleName = control->property(kNameProperty).toString();
    if (control->accessibleName().isEmpty() || control->accessibleName() == ruleName) {
        const auto *button = qobject_cast<const QAbstractButton *>(control);
        const QString name = button && button->text() == whole ? QString() : whole;
        if (control->accessibleName() != name)
            control->setAccessibleName(name);
        control->setProperty(kNameProperty, name);
    } else if (control->accessibleDescription() != whole) {
        control->setAccessibleDescription(whole);
    }

    // Likewise a tooltip of the owner's.
    const QString ruleTip = control->property(kTipProperty).toString();
    if (!control->toolTip().isEmpty() && control->toolTip() != ruleTip)
        return;
    const QString tip = cut ? whole : QString();
    if (control->toolTip() != tip)
        control->setToolTip(tip);
    control->setProperty(kTipProperty, tip);
}

void showTipAt(QWidget *control, const QHelpEvent &event, const QString &tip, const QRect &part)
{
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event.globalPos(), tip, control, part);
}

QString childTipAt(const QWidget *surface, const QPoint &pos)
{
    QString tip;
    const QWidget *parent = surface;
    QPoint at = pos;
    for (bool deeper = true; deeper;) {
        deeper = false;
        // The topmost child first: the last one made is drawn over the others.
        const QObjectList &children = parent->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            const auto *child = qobject_cast<const QWidget *>(*it);
            if (!child || child->isWindow() || child->isHidden() || !child->geometry().contains(at))
                continue;
            if (!child->toolTip().isEmpty() && child->toolTip() == child->property(kTipProperty).toString())
                tip = child->toolTip();
            at -= child->pos();
            parent = child;
            deeper = true;
            break;
        }
    }
    return tip;
}

} // namespace quillmere::cuttext
