/*
 * Turns timing inputs into plain values for one frame: a sine pulse shared through the wall clock,
 * the target dot's phase, size, opacity and ring, the HUD's time, progress, color and percent, and
 * the intro bar's fill. Each function is pure, so callers pass fresh times on every repaint.
 */
#include "calibration/CalibrationFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmere {

namespace {

constexpr qint64 kReferenceDateEpochMs = 978307200000; // 2001-01-01 00:00:00 UTC
constexpr double kMinimumTargetSeconds = 0.01;
constexpr double kRingHiddenBelow = 0.003;

// Clamped into [0, 1]; not-a-number counts as 0.
double unitInterval(double value)
{
    // A NaN fails the > 0 test and becomes 0.0, while +infinity clamps to 1.
    return value > 0 ? std::min(value, 1.0) : 0.0;
}

} // namespace

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

double calibrationPulse(const QDateTime &wallClock)
{
    const double t = double(wallClock.toMSecsSinceEpoch() - kReferenceDateEpochMs) / 1000.0;
    return 0.5 * std::sin(t * std::numbers::pi * 1.2) + 0.5;
}

TargetDotFrame targetDotFrame(double elapsed, double settleDuration, double captureDuration, double pulse)
{
    double total = settleDuration + captureDuration;
    // The negated test also catches NaN, so a zero or non-number total becomes 0.01 s and the
    // division stays finite.
    if (!(total > kMinimumTargetSeconds))
        total = kMinimumTargetSeconds;
    TargetDotFrame frame;
    frame.remaining = 1.0 - unitInterval(elapsed / total);
    frame.showsCountdownRing = frame.remaining > kRingHiddenBelow;
    frame.capturing = elapsed >= settleDuration;
    const double base = 6.0 * pulse + 8.0;
    // While settling, the diameter is twice the base, 16 to 28 as the pulse goes 0 to 1. Capturing
    // shrinks it to base + 4, 12 to 18, at full opacity.
    frame.dotDiameter = frame.capturing ? base + 4.0 : 2.0 * base;
    frame.dotOpacity = frame.capturing ? 1.0 : 0.7 + 0.3 * pulse;
    return frame;
}

HudFrame hudFrame(double secsRemaining, double elapsed, double totalSecs, double progressFloor)
{
    HudFrame frame;
    const double remaining = secsRemaining - elapsed;
    frame.remaining = remaining > 0 ? remaining : 0.0;
    // For example, 30 s total with 12 s left gives 1 − 12/30 = 0.6. A larger progressFloor wins
    // through the max.
    const double fraction = totalSecs > 0 ? unitInterval(1.0 - frame.remaining / totalSecs) : 0.0;
    const double p = std::max(fraction, unitInterval(progressFloor));
    frame.progress = p;
    // Each channel moves linearly from its first value at progress 0 to its second at 1.
    frame.color = QColor::fromRgbF(float(0.47 + (0.16 - 0.47) * p), float(0.86 + (0.63 - 0.86) * p),
                                   float(0.55 + (0.24 - 0.55) * p));
    frame.percent = int(p * 100.0);
    if (frame.remaining > 0)
        frame.secondsShown = qint64(std::ceil(std::min(frame.remaining, HudFrame::kMaxShownSeconds)));
    return frame;
}

double introBarFraction(double elapsed, double duration)
{
    if (!(duration > 0))
        return 1.0;
    return unitInterval(elapsed / duration);
}

} // namespace quillmere
