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
// A reading this far off the course (a share of the allowance) after another as far off on
// the same side tells a new pace.
constexpr double kDriftShare = 0.5;
// The least change of course allowed, Hz per second.
constexpr double kLeastCourse = 2.0;
// The counting noise of one reading, Hz.
constexpr double kNoiseHz = 1.0;
// The fastest deposit a station makes, A/s (the set points stop at 999.9).
constexpr double kFastestRate = 1000.0;
// Two moments of the sensor's clock closer than this are one.
constexpr double kSameMoment = 1e-6;

// The allowance around a course of this slope over the seconds passed.
double Allowed(double slope, double seconds, double share) {
    return std::max(share * std::fabs(slope), kLeastCourse) * seconds + kNoiseHz;
}

double Median(double* v, int n) {
    std::sort(v, v + n);
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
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

void QuartzTrend::Course::Add(double F, double at) {
    if (count == kKept) std::move(good + 1, good + kKept, good);
    else ++count;
    good[count - 1] = {F, at};
    // The median of the paces between every two of them.
    double paces[kKept * (kKept - 1) / 2];
    int n = 0;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (good[j].at > good[i].at) paces[n++] = (good[j].F - good[i].F) / (good[j].at - good[i].at);
    slope = n > 0 ? Median(paces, n) : 0.0;
}

double QuartzTrend::Course::At(double at) const {
    double where[kKept];
    for (int i = 0; i < count; ++i) where[i] = good[i].F + slope * (at - good[i].at);
    return count > 0 ? Median(where, count) : 0.0;
}

void QuartzTrend::Take(double F, double at) {
    course_.Add(F, at);
    prevF_ = lastF_;
    prevAt_ = lastAt_;
    lastF_ = F;
    lastAt_ = at;
    waiting_ = false;
}

QuartzTrend::Verdict QuartzTrend::Judge(double F, double at, double period, double fastest) {
    if (!std::isfinite(F) || !std::isfinite(at)) return Verdict::Refused;
    if (!known_ || at < lastAt_ - kSameMoment) {
        // The first reading, or a clock gone back: nothing to judge it by.
        *this = QuartzTrend{};
        known_ = true;
        Take(F, at);
        return Verdict::Taken;
    }
    const double seconds = at - lastAt_;
    const double lastF = lastF_;
    // The same period read again: the same reading or none.
    if (seconds < kSameMoment) return std::fabs(F - lastF) <= kNoiseHz ? Verdict::Taken : Verdict::Refused;
    // No course yet: any pace a deposit can keep.
    const double pace = (F - lastF) / seconds;
    const double off = coursed_ ? (F - course_.At(at)) / Allowed(course_.slope, seconds, kCourseShare) : 0.0;
    if (coursed_ ? std::fabs(off) <= 1.0
                 : std::fabs(pace) <= fastest + (kLeastCourse + kNoiseHz / std::max(seconds, period))) {
        // Two readings in a row well off the course on the same side: the deposit changed its
        // pace, and the course is learned afresh from them.
        if (std::fabs(off) > kDriftShare && std::fabs(lastOff_) > kDriftShare && (off > 0) == (lastOff_ > 0)) {
            const double fromF = lastF_, fromAt = lastAt_;
            course_ = Course{};
            course_.Add(fromF, fromAt);
            lastOff_ = 0.0;
        } else {
            lastOff_ = off;
        }
        coursed_ = true;
        mayRestore_ = false;
        Take(F, at);
        return Verdict::Taken;
    }
    // The reading before lay well off the course, and this one goes on from it at the pace
    // it came with: the deposit changed its pace, and the course is learned afresh.
    if (coursed_ && std::fabs(lastOff_) > kDriftShare && lastAt_ > prevAt_) {
        const double newPace = (lastF_ - prevF_) / (lastAt_ - prevAt_);
        if (std::fabs(newPace) <= fastest &&
            std::fabs(F - (lastF_ + newPace * seconds)) <= Allowed(newPace, seconds, kCrystalShare)) {
            const Good before{prevF_, prevAt_}, last{lastF_, lastAt_};
            course_ = Course{};
            course_.Add(before.F, before.at);
            course_.Add(last.F, last.at);
            lastOff_ = 0.0;
            mayRestore_ = false;
            Take(F, at);
            return Verdict::Taken;
        }
    }
    // Off the new crystal's course, on the old one's: the new crystal was wrong counts.
    if (mayRestore_ && std::fabs(F - old_.At(at)) <= Allowed(old_.slope, at - old_.good[old_.count - 1].at, kCourseShare)) {
        mayRestore_ = false;
        course_ = old_;
        lastOff_ = 0.0;
        Take(F, at);
        return Verdict::Restored;
    }
    if (waiting_ && at - waitAt_ >= kSameMoment) {
        const double since = at - waitAt_;
        const double newPace = (F - waitF_) / since;
        const double jumpSeconds = waitAt_ - lastAt_;
        const double slope = course_.slope;
        const double slack = kNoiseHz + kLeastCourse * jumpSeconds;
        const bool possible = std::fabs(newPace) <= fastest;
        // The deposit changed its pace since the last good reading: the jump to the refused
        // one, from that reading or from where the course stood then, lies between what the
        // old pace and the new one give over its time.
        const auto between = [&](double jump) {
            return jump >= std::min(slope, newPace) * jumpSeconds - slack &&
                   jump <= std::max(slope, newPace) * jumpSeconds + slack;
        };
        const bool paced = possible && (between(waitF_ - lastF_) || between(waitF_ - course_.At(lastAt_)));
        // The crystal changed: the readings since go on at the old course (any pace a deposit
        // keeps while none is known).
        const bool crystal =
            coursed_ ? std::fabs(F - (waitF_ + slope * since)) <= Allowed(slope, since, kCrystalShare) : possible;
        if (paced || crystal) {
            fromF_ = waitF_;
            fromAt_ = waitAt_;
            mayRestore_ = !paced;
            old_ = course_;
            coursed_ = true;
            lastOff_ = 0.0;
            course_ = Course{};
            Take(waitF_, waitAt_);
            Take(F, at);
            return paced ? Verdict::NewPace : Verdict::NewCrystal;
        }
    }
    // Not yet a course: this one waits for the next to say what it was.
    waiting_ = true;
    waitF_ = F;
    waitAt_ = at;
    return Verdict::Refused;
}
