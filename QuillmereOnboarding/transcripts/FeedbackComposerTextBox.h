#pragma once

#include <QWidget>

namespace quillmere::feedbackcomposer {

// A rounded box with a faint fill and a hairline, around a text.
class TextBox : public QWidget
{
public:
    explicit TextBox(qreal fillOpacity, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_fillOpacity;
};

} // namespace quillmere::feedbackcomposer
