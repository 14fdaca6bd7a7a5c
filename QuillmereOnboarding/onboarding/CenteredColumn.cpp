/*
 * Places one content widget at a set width, centred both ways inside this widget, with setGeometry
 * instead of a layout. The size hints report width 0 and the content's height at that width.
 * place() recomputes the geometry on each resize, width change and layout request.
 */
#include "onboarding/CenteredColumn.h"

#include <QEvent>
#include <QLayout>

namespace quillmere {

CenteredColumn::CenteredColumn(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    // The content is reparented here, so it is deleted with the column.
    m_content->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CenteredColumn::setColumnWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    updateGeometry();
    place();
}

int CenteredColumn::contentHeight() const
{
    // The height comes first from the widget's own height-for-width, then from its layout's, then
    // from the plain size hint.
    if (m_content->hasHeightForWidth())
        return m_content->heightForWidth(m_width);
    if (QLayout *layout = m_content->layout(); layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(m_width);
    return m_content->sizeHint().height();
}

QSize CenteredColumn::sizeHint() const
{
    return QSize(0, contentHeight());
}

QSize CenteredColumn::minimumSizeHint() const
{
    return sizeHint();
}

void CenteredColumn::place()
{
    const int height = contentHeight();
    // For example, an 800×600 holder with a 500 px column and 300 px of content places it at (150,
    // 150). When the holder is narrower than the column, x goes negative and the content overhangs
    // both sides equally.
    m_content->setGeometry((width() - m_width) / 2, (this->height() - height) / 2, m_width, height);
}

void CenteredColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool CenteredColumn::event(QEvent *event)
{
    // The content's layout changed (a text, a stacked row): take its new height.
    if (event->type() == QEvent::LayoutRequest) {
        // updateGeometry makes the parent ask for the new height before place() uses it.
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

} // namespace quillmere
