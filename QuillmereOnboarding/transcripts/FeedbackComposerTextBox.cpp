#include "transcripts/FeedbackComposerTextBox.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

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
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 10);
    p.fillPath(shape, tokens::whiteWithOpacity(m_fillOpacity));
    p.strokePath(shape, QPen(tokens::whiteWithOpacity(0.12), 0.8));
}

} // namespace quillmere::feedbackcomposer
