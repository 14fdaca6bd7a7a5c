#pragma once

#include <QString>

class QWidget;

namespace quillmere {

// Gives a widget an accessible value (what a screen reader reads after its name), which
// Qt offers only for its own value widgets. A button keeps its press action. Qt's own
// interface wins for its own classes, so use it on a subclass declared with Q_OBJECT, and
// call it first right after creating the widget: its interface is made on first use
// (a value change of a Qt widget makes it) and kept for the widget's life.
void setAccessibleValue(QWidget *widget, const QString &value);
QString accessibleValue(const QWidget *widget);

// Leaves a decorative widget out for assistive technology: it is reported without a name
// or children and as not shown. Same rule as above: a Q_OBJECT subclass, called first.
void hideFromAccessibility(QWidget *widget);

} // namespace quillmere
