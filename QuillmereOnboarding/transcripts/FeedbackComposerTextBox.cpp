/*
 * Draws the feedback composer's text boxes and fits plain-text controls inside them. TextBox
 * paints a rounded shape in its fill opacity with a faint hairline. BoxedPlainText drops its own
 * frame, keeps its text in by viewport margins, and then calls fillBox. fillBox lays the control
 * over the whole box and draws the focus ring with the box's own radius.
 */
#include "transcripts/FeedbackComposerTextBox.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere::feedbackcomposer {

TextBox::TextBox(qreal fillOpacity, QWidget *parent)
    : QWidget(parent)
    , m_fillOpacity(fillOpacity)
{
}

void TextBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rect comes in by 0.4, half of the 0.8 pen, so the stroke centred on the path stays
    // inside the widget and is not clipped.
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), kTextBoxRadius);
    p.fillPath(shape, tokens::whiteWithOpacity(m_fillOpacity));
    p.strokePath(shape, QPen(tokens::whiteWithOpacity(0.12), 0.8));
}

BoxedPlainText::BoxedPlainText(const QMargins &inset, QWidget *box)
    : QPlainTextEdit(box)
{
    setFrameShape(QFrame::NoFrame);
    // The inset belongs to the control, so that its rectangle is the box's.
    setViewportMargins(inset);
    fillBox(this, box);
}

void fillBox(QPlainTextEdit *control, QWidget *box)
{
    control->setTabChangesFocus(true);
    // Constructing the layout with the box as parent makes it the box's layout, so each box holds
    // one such control edge to edge.
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    // The ring uses kTextBoxRadius, as paintEvent does, so it follows the painted edge.
    focusring::drawOver(control, kTextBoxRadius);
}

} // namespace quillmere::feedbackcomposer
