#pragma once

#include <QRect>
#include <QString>

class QHelpEvent;
class QPoint;
class QWidget;

namespace quillmere::cuttext {

// The one rule for a text that a control cuts to the room it has: the whole text is the
// control's accessible name (its accessible description when the control has a name of
// its own, such as "Camera" over the device it shows), and, while the text is cut, its
// tooltip. A text shown whole has no tooltip, though a tooltip the control has of its own
// stays. Every control that elides a text calls this with what it shows.
void showWhole(QWidget *control, const QString &whole, bool cut);

// For a control that paints several texts (a list's rows, a selector's segments): a tooltip
// event answered with `tip` for the part under the pointer, `part`, which the tip leaves
// with the pointer; no tooltip when `tip` is empty. A tip longer than a readable line is
// shown wrapped (see readableTip).
void showTipAt(QWidget *control, const QHelpEvent &event, const QString &tip, const QRect &part = QRect());

// `tip` as the tooltip shows it over `control`: a plain text wider than a readable line
// (some 80 characters of the tooltip font) becomes the same text as rich text, wrapped at a
// comfortable measure (some 60 characters, less on a narrow screen); any other text as it is.
QString readableTip(const QString &tip, const QWidget *control);

// A control's own tooltip (its toolTip property) longer than a readable line is shown
// wrapped too; the property keeps its plain text, which accessibility reads. Called
// through applicationfilters::install() (components/ApplicationFilters.h); a second call
// does nothing.
void install();

// The whole text of the deepest child of `surface` at `pos` that shows one cut, children
// that let the pointer through included: a label cut on a clickable surface never gets
// the pointer's tooltip event itself, so the surface shows the label's tooltip.
QString childTipAt(const QWidget *surface, const QPoint &pos);

} // namespace quillmere::cuttext
