#pragma once

#include <QColor>
#include <QWidget>

namespace quillmere {

// A one-point line between rows, painted (a palette fill would drop its alpha). It spans
// its layout's width; give it a fixed size for a vertical rule.
class Divider : public QWidget
{
public:
    // In hairlineFaint, the line between rows of a settings card.
    explicit Divider(QWidget *parent = nullptr);
    explicit Divider(const QColor &color, QWidget *parent = nullptr);

    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace quillmere
