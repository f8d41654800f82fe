#include "unit/RiseLimit.h"

#include <algorithm>
#include <cmath>

namespace {
// How much one gap moves the usual gap (a longer one more than a shorter: the usual gap
// follows the longer gaps of a poll whose readings fall due now and then), and how far past
// it one gap may take it.
constexpr double kGapWeightUp = 0.5;
constexpr double kGapWeightDown = 0.125;
constexpr double kGapMostStep = 2.0;
}  // namespace

int64_t RiseLimit::RiseTime(int64_t now) const {
    if (!started_) return now;
    const auto most = static_cast<int64_t>(std::ceil(std::max(gap_, double(kStepCreditMs))));
    return clock_ + std::clamp<int64_t>(now - lastReal_, 0, most);
}

int64_t RiseLimit::RiseTimeOfSend(int64_t sentAt) const {
    int64_t best = std::numeric_limits<int64_t>::min();
    int64_t rise = clock_;
    for (int i = 0; i < std::min(sendCount_, kKept); ++i)
        if (sends_[i].real <= sentAt && sends_[i].real > best) best = sends_[i].real, rise = sends_[i].rise;
    return rise;
}

double RiseLimit::Floor() const {
    double low = points_[0].percent;
    for (int i = 1; i < count_; ++i) low = std::min(low, points_[i].percent);
    return low;
}

double RiseLimit::Allowed(double wanted, double rate, int64_t now) const {
    if (!(wanted > Floor())) return wanted;
    if (!(rate > 0.0) || std::isinf(rate)) return wanted;
    if (climbPending_) return Floor();
    const int64_t t = RiseTime(now);
    // A rise wanted and not yet begun (Want not told) counts from now.
    const int64_t from = rising_ ? riseFrom_ : t - kStepCreditMs;
    double most = kNone;
    for (int i = 0; i < count_; ++i) {
        const int64_t since = t - std::max(points_[i].at, from);
        most = std::min(most, points_[i].percent + rate * static_cast<double>(std::max<int64_t>(0, since)) / 1000.0);
    }
    return std::min(wanted, most);
}

void RiseLimit::Want(double wanted, int64_t now) {
    if (!(wanted > Floor())) {
        rising_ = false;
    } else if (!rising_) {
        rising_ = true;
        riseFrom_ = std::max(riseFrom_, RiseTime(now) - kStepCreditMs);
    }
}

void RiseLimit::Sent(double percent, int64_t now) {
    // The gap from the last send is the pace powers reach the unit at (a loop sends its
    // powers with every reading); one gap moves it only so far, so a pause is not taken for
    // the pace.
    if (started_ && gapCounts_ && now > lastReal_) {
        const double gap = std::min(static_cast<double>(now - lastReal_), gap_ * kGapMostStep);
        gap_ += (gap - gap_) * (gap > gap_ ? kGapWeightUp : kGapWeightDown);
    }
    const int64_t t = RiseTime(now);
    clock_ = t;
    lastReal_ = now;
    started_ = true;
    gapCounts_ = true;
    sends_[sendCount_ % kKept] = {now, t};
    ++sendCount_;
    if (climbPending_) {
        climbPending_ = false;
        riseFrom_ = t;
        rising_ = true;
        points_[0] = {0.0, t};
        count_ = 1;
    }
    // A power sent again: the unit may hold it since it was first sent.
    for (int i = 0; i < count_; ++i)
        if (points_[i].percent == percent) return;
    if (count_ == kKept) {
        // The highest point gives way: the limit is measured from the lowest ones.
        int high = 0;
        for (int i = 1; i < count_; ++i)
            if (points_[i].percent > points_[high].percent) high = i;
        if (percent >= points_[high].percent) return;
        points_[high] = {percent, t};
        return;
    }
    points_[count_++] = {percent, t};
}

void RiseLimit::Acknowledged(double percent, int64_t sentAt) {
    const int64_t at = RiseTimeOfSend(sentAt);
    // The power it held all along, acknowledged once more, is held since it was first sent.
    const bool same = count_ == 1 && points_[0].percent == percent;
    points_[0] = {percent, same ? std::min(points_[0].at, at) : at};
    count_ = 1;
}

void RiseLimit::Restarted() {
    points_[0] = {0.0, std::numeric_limits<int64_t>::max() / 4};
    count_ = 1;
    rising_ = false;
    climbPending_ = true;
}

void RiseLimit::Freed(int64_t now) {
    // The clock stood while powers were held back: it goes on from where it was, and a rise
    // counts only from now.
    if (!started_) clock_ = now;
    lastReal_ = now;
    started_ = true;
    gapCounts_ = false;
    riseFrom_ = std::max(riseFrom_, clock_);
}
