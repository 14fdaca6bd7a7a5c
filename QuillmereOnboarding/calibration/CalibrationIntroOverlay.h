#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace quillmere {

class IntroProgressBar;
class ZoneGridView;

// The first screen of a run: what the run will do, a preview of the zones lighting up
// one after another, a bar that fills over `duration` from the moment the overlay is
// shown, and three facts about the run.
class CalibrationIntroOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kBarWidth = 300;
    static constexpr qreal kBarHeight = 4;

    CalibrationIntroOverlay(int displayCount, const QString &durationText, double duration, QWidget *parent = nullptr);

    // A count below 1 is shown as one screen.
    void setDisplays(int displayCount, const QString &durationText);

    QString summary() const;
    QStringList chipTexts() const;
    // The bar's fill, 0 to 1, at this moment (0 until the overlay is shown).
    double progress() const;
    bool isBarTicking() const;
    ZoneGridView *preview() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_summary = nullptr;
    QList<QLabel *> m_chips;
    IntroProgressBar *m_bar = nullptr;
    ZoneGridView *m_preview = nullptr;
};

} // namespace quillmere
