#pragma once

#include <QWidget>

namespace quillmere {

class TimelineWidget;

// Shown while the runtime builds the model: a spinner turning clockwise once every
// 0.8 s while the overlay is shown, over a veil through which the grid shows faintly.
class TrainingOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kTurnSeconds = 0.8;

    explicit TrainingOverlay(QWidget *parent = nullptr);

    // The spinner's angle now, in degrees from 0 to 360 (0 until shown).
    double rotation() const;
    TimelineWidget *spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TimelineWidget *m_spinner = nullptr;
};

} // namespace quillmere
