#include "components/CutText.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace quillmere::cuttext {

namespace {

// What this rule last put in a control, told apart from what the control's owner set.
constexpr const char *kTipProperty = "quillmereCutTextTip";
constexpr const char *kNameProperty = "quillmereCutTextName";

// A plain tooltip wider than this many average characters of its font is wrapped...
constexpr int kReadableCharacters = 80;
// ...at this measure, a comfortable line to read; Qt alone would wrap it to a narrow column.
constexpr int kMeasureCharacters = 60;
// Room kept between a wrapped tip and the screen's edges.
constexpr int kScreenMargin = 24;

// Answers a control's tooltip event for the control when its own tooltip needs wrapping,
// as Qt would have answered it with the plain text.
class LongTipFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto *control = static_cast<QWidget *>(watched);
        const QString tip = control->toolTip();
        const QString readable = readableTip(tip, control);
        if (readable == tip)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), readable, control, QRect(), control->toolTipDuration());
        return true;
    }
};

LongTipFilter *g_longTips = nullptr;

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
        QToolTip::showText(event.globalPos(), readableTip(tip, control), control, part);
}

QString readableTip(const QString &tip, const QWidget *control)
{
    if (tip.isEmpty() || Qt::mightBeRichText(tip))
        return tip;
    const QFontMetrics metrics(QToolTip::font());
    const int readable = metrics.averageCharWidth() * kReadableCharacters;
    const QStringList lines = tip.split(QLatin1Char('\n'));
    const bool tooWide = std::any_of(lines.cbegin(), lines.cend(),
                                     [&](const QString &line) { return metrics.horizontalAdvance(line) > readable; });
    if (!tooWide)
        return tip;
    int measure = metrics.averageCharWidth() * kMeasureCharacters;
    if (const QScreen *screen = control ? control->screen() : QGuiApplication::primaryScreen())
        measure = std::min(measure, screen->availableGeometry().width() - 2 * kScreenMargin);
    // A table of a fixed width holds the lines at the measure.
    return QStringLiteral("<table width=\"%1\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>%2</td></tr></table>")
        .arg(std::max(measure, metrics.averageCharWidth() * 10))
        .arg(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
}

void install()
{
    if (g_longTips || !QCoreApplication::instance())
        return;
    g_longTips = new LongTipFilter;
    g_longTips->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_longTips);
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_longTips = nullptr; });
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
