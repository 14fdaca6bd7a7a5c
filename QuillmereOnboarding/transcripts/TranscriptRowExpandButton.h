#pragma once

#include "components/ClickableSurface.h"

#include <QString>

namespace quillmere {

// "Show more" or "Show less" with its chevron.
class TranscriptRowExpandButton : public ClickableSurface
{
public:
    explicit TranscriptRowExpandButton(QWidget *parent);

    QString label() const;
    void setExpanded(bool expanded);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
};

} // namespace quillmere
