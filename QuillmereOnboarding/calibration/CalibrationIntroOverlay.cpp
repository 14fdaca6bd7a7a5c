/*
 * Builds a run's intro screen: title, summary, a zone-grid preview, a timed progress bar and three
 * chips. The bar is a TimelineWidget that measures time from its first showing and requests frames
 * only until it is full. setDisplays refreshes the summary and the second and third chips, while
 * the first chip is set once here. The accessors read back label texts and bar state.
 */
#include "calibration/CalibrationIntroOverlay.h"

#include "calibration/CalibrationFrames.h"
#include "calibration/CalibrationStyle.h"
#include "calibration/TimelineWidget.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/TokenLabel.h"
#include "components/ZoneGridView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmere {

// The bar under the preview: it fills linearly from the moment it is shown, and its
// timer stops once it is full.
class IntroProgressBar : public TimelineWidget
{
public:
    IntroProgressBar(double duration, QWidget *parent)
        : TimelineWidget(parent)
        , m_duration(duration)
    {
        setFixedSize(int(CalibrationIntroOverlay::kBarWidth), int(CalibrationIntroOverlay::kBarHeight));
    }

    // 0 until the bar is first shown.
    double progress() const { return hasBeenShown() ? introBarFraction(secondsSinceShown(), m_duration) : 0.0; }

protected:
    // Once progress reaches 1 the bar asks for no more frames. A duration of 0 or less is full at
    // once.
    bool wantsFrames() const override { return progress() < 1.0; }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 0, CalibrationIntroOverlay::kBarWidth, CalibrationIntroOverlay::kBarHeight);
        // A radius of half the height gives round ends, 2 px on the 4 px bar.
        const qreal radius = track.height() / 2;
        p.fillPath(continuousRoundedRect(track, radius), calibrationstyle::whiteLevel(0.12));
        // For example, progress 0.25 on the 300 px track fills 75 px; at 0, only the track is
        // drawn.
        const qreal fill = progress() * track.width();
        if (fill > 0)
            p.fillPath(continuousRoundedRect(QRectF(0, 0, fill, track.height()), radius), tokens::textPrimary());
    }

private:
    double m_duration;
};

namespace {

// A fact about the run on a small rounded plate.
class IntroChip : public QLabel
{
public:
    explicit IntroChip(QWidget *parent)
        : QLabel(parent)
    {
        // Plain text format keeps a duration string from ever being parsed as rich text.
        setTextFormat(Qt::PlainText);
        setFont(calibrationstyle::monospacedFont(12, QFont::Medium));
        setLabelColor(this, tokens::textSecondary());
        setContentsMargins(12, 6, 12, 6);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This painter lives in an inner scope so it ends before QLabel paints the text with
            // its own painter on the same widget.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The half-pixel inset keeps the hairline stroke inside the widget's rectangle.
            const QPainterPath plate = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6);
            p.fillPath(plate, calibrationstyle::whiteLevel(0.12));
            p.strokePath(plate, calibrationstyle::hairlinePen(tokens::withOpacity(tokens::controlBorder(), 0.4)));
        }
        QLabel::paintEvent(event);
    }
};

QString summaryFor(int displays)
{
    // Counts above 1 mention screens; 1, the least that setDisplays passes, mentions zones.
    return displays > 1 ? QStringLiteral("Follow the dot across each screen.")
                        : QStringLiteral("Follow the dot through each zone.");
}

QString screensChip(int displays)
{
    // The singular is used only for exactly 1.
    return displays == 1 ? QStringLiteral("1 screen") : QStringLiteral("%1 screens").arg(displays);
}

} // namespace

CalibrationIntroOverlay::CalibrationIntroOverlay(int displayCount, const QString &durationText, double duration,
                                                 QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QVBoxLayout *column = calibrationstyle::overlayColumn(this);
    column->addWidget(makeTokenLabel(QStringLiteral("Calibrate Your Gaze"), tokens::systemFont(30, QFont::Bold),
                                     tokens::textPrimary(), this),
                      0, Qt::AlignHCenter);
    column->addSpacing(6);
    m_summary = makeTokenLabel(QString(), tokens::systemFont(14, QFont::Normal), tokens::textSecondary(), this);
    column->addWidget(m_summary, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    m_preview = new ZoneGridView(8, -1, false, ZoneGridMode::calibrationPreview, std::nullopt,
                                 DeviceFrameStyle::monitor, {}, this);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_bar = new IntroProgressBar(duration, this);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    chips->addStretch(1);
    // There must be exactly three chips, because the line below and setDisplays index 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
        m_chips << new IntroChip(this);
        chips->addWidget(m_chips.last());
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addStretch(1);
    // The first chip's text is fixed; the other two come from setDisplays.
    m_chips.first()->setText(QStringLiteral("8 points/screen"));
    setDisplays(displayCount, durationText);
}

void CalibrationIntroOverlay::setDisplays(int displayCount, const QString &durationText)
{
    // Zero or a negative count reads as one screen, for example "1 screen" and the zone summary.
    const int displays = std::max(displayCount, 1);
    m_summary->setText(summaryFor(displays));
    m_chips.at(1)->setText(screensChip(displays));
    m_chips.at(2)->setText(durationText);
}

QString CalibrationIntroOverlay::summary() const
{
    return m_summary->text();
}

QStringList CalibrationIntroOverlay::chipTexts() const
{
    QStringList texts;
    // The texts come back in chip order: points, screens, duration.
    for (const QLabel *chip : m_chips)
        texts << chip->text();
    return texts;
}

double CalibrationIntroOverlay::progress() const
{
    return m_bar->progress();
}

bool CalibrationIntroOverlay::isBarTicking() const
{
    return m_bar->isTicking();
}

void CalibrationIntroOverlay::paintEvent(QPaintEvent *)
{
    // The background is fully opaque, unlike the interstitial's, so nothing behind the intro
    // shows.
    QPainter(this).fillRect(rect(), tokens::appBackground());
}

} // namespace quillmere
