#pragma once

#include <QWidget>

namespace quillmere {

class TimelineWidget;

// Shown while the runtime looks for the user's eyes: a breathing dot (the target dot's
// settle look, without ring or label) and what to do. It looks the same whether or
// not a face is seen.
class FaceCheckOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit FaceCheckOverlay(QWidget *parent = nullptr);

    TimelineWidget *dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TimelineWidget *m_dot = nullptr;
};

} // namespace quillmere
