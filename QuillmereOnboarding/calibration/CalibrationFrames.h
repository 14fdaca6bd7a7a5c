#pragma once

#include <QColor>
#include <QDateTime>

#include <optional>

namespace quillmere {

// What the calibration screen's moving parts show at one frame, computed from their
// fields and the frame's time alone.

// Seconds from `from` to `to` (negative when `to` is earlier).
double secondsBetween(const QDateTime &from, const QDateTime &to);
// The shared pulse, 0 to 1: 0.5 · sin(t · π · 1.2) + 0.5 with t the wall clock's seconds
// since 2001-01-01 00:00:00 UTC, so every dot on screen breathes in step.
double calibrationPulse(const QDateTime &wallClock);

// The target dot, `elapsed` seconds after its target appeared.
struct TargetDotFrame {
    // The fraction of the target's time still to run, 1 down to 0.
    double remaining = 1.0;
    bool showsCountdownRing = true;
    bool capturing = false;
    double dotDiameter = 0.0;
    double dotOpacity = 1.0;
};
TargetDotFrame targetDotFrame(double elapsed, double settleDuration, double captureDuration, double pulse);

// The heads-up display, `elapsed` seconds after `secsRemaining` was set. Values the
// runtime controls are kept finite: a progress that is not a number counts as 0, and the
// seconds shown stop at kMaxShownSeconds.
struct HudFrame {
    static constexpr double kMaxShownSeconds = 86400;
    double remaining = 0.0;
    double progress = 0.0;
    QColor color;
    int percent = 0;
    // The whole seconds shown, only while time remains.
    std::optional<qint64> secondsShown;
};
HudFrame hudFrame(double secsRemaining, double elapsed, double totalSecs, double progressFloor);

// The intro's bar, filled linearly over `duration` (a duration of 0 or less fills it at once).
double introBarFraction(double elapsed, double duration);

} // namespace quillmere
