#include "qcm/QuartzTrend.h"

#include <algorithm>
#include <cmath>

namespace {
// The course may change by this share of itself from one reading to the next (a loop that
// doubles or stops its source).
constexpr double kCourseShare = 1.0;
// The readings of a new crystal keep the old course more closely: the deposit goes on at
// its pace, whichever crystal it lands on.
constexpr double kCrystalShare = 0.5;
// The least change of course allowed, Hz per second.
constexpr double kLeastCourse = 2.0;
// The counting noise of one reading, Hz.
constexpr double kNoiseHz = 1.0;
// The fastest deposit a station makes, A/s (the set points stop at 999.9).
constexpr double kFastestRate = 1000.0;
// Two moments of the sensor's clock closer than this are one.
constexpr double kSameMoment = 1e-6;

// Whether F at `at` keeps the course slope (Hz/s) from fromF at fromAt.
bool OnCourse(double fromF, double fromAt, double slope, double F, double at, double share) {
    const double seconds = at - fromAt;
    const double allowed = std::max(share * std::fabs(slope), kLeastCourse) * seconds + kNoiseHz;
    return std::fabs(F - (fromF + slope * seconds)) <= allowed;
}
}  // namespace

double QuartzTrend::FastestPace(double F, double density, double tooling) {
    if (!(density > 0.0) || !std::isfinite(density)) density = 1.0;
    if (!(tooling > 0.0) || !std::isfinite(tooling)) tooling = 100.0;
    if (!(F > 0.0) || !std::isfinite(F)) return 0.0;
    // The mass-frequency relation: A grown per Hz the crystal loses.
    const double angstromPerHz = 4.416864e13 * tooling * 0.01 / (density * F * F);
    return kFastestRate / angstromPerHz;
}

void QuartzTrend::Take(double F, double at, double slope) {
    lastF_ = F;
    lastAt_ = at;
    slope_ = slope;
    waiting_ = false;
}

QuartzTrend::Verdict QuartzTrend::Judge(double F, double at, double period, double fastest) {
    if (!std::isfinite(F) || !std::isfinite(at)) return Verdict::Refused;
    if (!known_ || at < lastAt_ - kSameMoment) {
        // The first reading, or a clock gone back: nothing to judge it by.
        *this = QuartzTrend{};
        known_ = true;
        Take(F, at, 0.0);
        return Verdict::Taken;
    }
    const double seconds = at - lastAt_;
    // The same period read again: the same reading or none.
    if (seconds < kSameMoment) return std::fabs(F - lastF_) <= kNoiseHz ? Verdict::Taken : Verdict::Refused;
    // No course yet: any pace a deposit can keep.
    const double pace = (F - lastF_) / seconds;
    if (coursed_ ? OnCourse(lastF_, lastAt_, slope_, F, at, kCourseShare)
                 : std::fabs(pace) <= fastest + (kLeastCourse + kNoiseHz / std::max(seconds, period))) {
        coursed_ = true;
        mayRestore_ = false;
        Take(F, at, pace);
        return Verdict::Taken;
    }
    // Off the new crystal's course, on the old one's: the new crystal was wrong counts.
    if (mayRestore_ && at > oldAt_ && OnCourse(oldF_, oldAt_, oldSlope_, F, at, kCourseShare)) {
        mayRestore_ = false;
        Take(F, at, (F - oldF_) / (at - oldAt_));
        return Verdict::Restored;
    }
    if (waiting_ && at - waitAt_ >= kSameMoment) {
        const double since = at - waitAt_;
        const double newPace = (F - waitF_) / since;
        const double jumpSeconds = waitAt_ - lastAt_;
        const double jump = waitF_ - lastF_;
        const double slack = kNoiseHz + kLeastCourse * jumpSeconds;
        const bool possible = std::fabs(newPace) <= fastest;
        // The deposit changed its pace during the period the refused reading measured: the
        // jump to it lies between what the old pace and the new one give over its time.
        const bool paced = possible && jump >= std::min(slope_, newPace) * jumpSeconds - slack &&
                           jump <= std::max(slope_, newPace) * jumpSeconds + slack;
        // The crystal changed: the readings since go on at the old course (any pace a deposit
        // keeps while none is known).
        const bool crystal = coursed_ ? OnCourse(waitF_, waitAt_, slope_, F, at, kCrystalShare) : possible;
        if (paced || crystal) {
            fromF_ = waitF_;
            fromAt_ = waitAt_;
            mayRestore_ = !paced;
            oldF_ = lastF_;
            oldAt_ = lastAt_;
            oldSlope_ = slope_;
            coursed_ = true;
            Take(F, at, newPace);
            return paced ? Verdict::NewPace : Verdict::NewCrystal;
        }
    }
    // Not yet a course: this one waits for the next to say what it was.
    waiting_ = true;
    waitF_ = F;
    waitAt_ = at;
    return Verdict::Refused;
}
