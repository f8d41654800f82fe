#include "unit/RiseLimit.h"

#include <algorithm>
#include <cmath>

double RiseLimit::Floor() const {
    double low = points_[0].percent;
    for (int i = 1; i < count_; ++i) low = std::min(low, points_[i].percent);
    return low;
}

double RiseLimit::Allowed(double wanted, double rate, int64_t now) const {
    if (!(wanted > Floor())) return wanted;
    if (!(rate > 0.0) || std::isinf(rate)) return wanted;
    if (climbPending_) return Floor();
    // A rise wanted and not yet begun (Want not told) counts from now.
    const int64_t from = rising_ ? riseFrom_ : now - kStepCreditMs;
    double most = kNone;
    for (int i = 0; i < count_; ++i) {
        const int64_t since = now - std::max(points_[i].at, from);
        most = std::min(most, points_[i].percent + rate * static_cast<double>(std::max<int64_t>(0, since)) / 1000.0);
    }
    return std::min(wanted, most);
}

void RiseLimit::Want(double wanted, int64_t now) {
    if (!(wanted > Floor())) {
        rising_ = false;
    } else if (!rising_) {
        rising_ = true;
        riseFrom_ = std::max(riseFrom_, now - kStepCreditMs);
    }
}

void RiseLimit::Sent(double percent, int64_t now) {
    if (climbPending_) {
        climbPending_ = false;
        riseFrom_ = now;
        rising_ = true;
        points_[0] = {0.0, now};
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
        points_[high] = {percent, now};
        return;
    }
    points_[count_++] = {percent, now};
}

void RiseLimit::Acknowledged(double percent, int64_t sentAt) {
    // The power it held all along, acknowledged once more, is held since it was first sent.
    const bool same = count_ == 1 && points_[0].percent == percent;
    points_[0] = {percent, same ? std::min(points_[0].at, sentAt) : sentAt};
    count_ = 1;
}

void RiseLimit::Restarted() {
    points_[0] = {0.0, std::numeric_limits<int64_t>::max() / 2};
    count_ = 1;
    rising_ = false;
    climbPending_ = true;
}

void RiseLimit::Freed(int64_t now) { riseFrom_ = std::max(riseFrom_, now); }
