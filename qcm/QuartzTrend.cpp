#include "qcm/QuartzTrend.h"

#include <algorithm>
#include <cmath>

namespace {
// The course may change by this share of itself between two readings (double or stop).
constexpr double kCourseShare = 1.0;
// The least change of course allowed, Hz per second.
constexpr double kLeastCourse = 2.0;
// The counting noise of one reading, Hz.
constexpr double kNoiseHz = 1.0;
}  // namespace

bool QuartzTrend::OnCourse(double fromF, int64_t fromMs, double slope, double F, int64_t ms, double period) {
    const double seconds = (ms - fromMs) * 0.001;
    if (!std::isfinite(F) || seconds < 0.0) return false;
    // A sensor that counts once per period moves its frequency in one step per period.
    const double span = std::max(seconds, period);
    const double allowed = std::max(kCourseShare * std::fabs(slope), kLeastCourse) * span + kNoiseHz;
    return std::fabs(F - (fromF + slope * seconds)) <= allowed;
}

void QuartzTrend::Take(double F, int64_t ms, double period) {
    lastF_ = F;
    lastMs_ = ms;
    refused_ = false;
    if ((ms - slopeFromMs_) * 0.001 >= period && ms > slopeFromMs_) {
        slope_ = (F - slopeFromF_) / ((ms - slopeFromMs_) * 0.001);
        slopeFromF_ = F;
        slopeFromMs_ = ms;
    }
}

bool QuartzTrend::Plausible(double F, int64_t ms, double period) {
    if (!std::isfinite(F)) return false;
    if (!known_ || ms < lastMs_) {
        // The first reading, or a clock gone back: nothing to judge it by.
        *this = QuartzTrend{};
        known_ = true;
        slopeFromF_ = F;
        slopeFromMs_ = ms;
        Take(F, ms, period);
        return true;
    }
    if (OnCourse(lastF_, lastMs_, slope_, F, ms, period)) {
        Take(F, ms, period);
        return true;
    }
    // Off the course: a new course when the reading before was off it the same way.
    if (refused_ && OnCourse(refusedF_, refusedMs_, refusedSlope_, F, ms, period)) {
        const double seconds = (ms - lastMs_) * 0.001;
        slope_ = seconds > 0.0 ? (F - lastF_) / seconds : 0.0;
        slopeFromF_ = F;
        slopeFromMs_ = ms;
        Take(F, ms, period);
        return true;
    }
    const double seconds = (ms - lastMs_) * 0.001;
    refused_ = true;
    refusedF_ = F;
    refusedMs_ = ms;
    refusedSlope_ = seconds > 0.0 ? (F - lastF_) / seconds : 0.0;
    return false;
}
