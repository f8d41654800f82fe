/*
 * Turns reading reply times into gaps in seconds, kept in a window of the last kKept: Stalled and
 * Reset break the measurement, Steady gives the median of the window and TooSlow judges its newest
 * gaps against a limit.
 */
#include "unit/ReadingPace.h"

#include <algorithm>

void ReadingPace::Reading(int64_t ms) {
    // A clock that went back measures no gap, but its time still becomes the start of the next
    // one.
    if (last_ >= 0 && ms >= last_) {
        if (skipNext_) {
            skipNext_ = false;
        } else {
            // With the window full the oldest gap drops out: gaps 1, 2, 3 and a new 4 leave 2, 3,
            // 4.
            if (count_ == kKept) std::copy(gaps_ + 1, gaps_ + kKept, gaps_);
            else ++count_;
            gaps_[count_ - 1] = static_cast<double>(ms - last_) / 1000.0;
        }
    }
    last_ = ms;
}

void ReadingPace::Reset() {
    count_ = 0;
    last_ = -1;
    skipNext_ = true;
    ++stalls_;
}

double ReadingPace::Steady() const {
    if (count_ == 0) return 0.0;
    std::vector<double> sorted(gaps_, gaps_ + count_);
    std::sort(sorted.begin(), sorted.end());
    const size_t mid = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
}

std::vector<double> ReadingPace::TooSlow(double limit) const {
    // The last n gaps, when each is above the bound.
    const auto lastAbove = [this](int n, double bound) {
        if (count_ < n) return std::vector<double>{};
        std::vector<double> last(gaps_ + count_ - n, gaps_ + count_);
        if (!std::all_of(last.begin(), last.end(), [bound](double gap) { return gap > bound; })) return std::vector<double>{};
        return last;
    };
    std::vector<double> gaps = lastAbove(kAbove, limit);
    // Failing three in a row, two still decide: at a limit of 1 s both of the last two must exceed
    // 1.25 s.
    if (gaps.empty()) gaps = lastAbove(kWellAboveCount, kWellAbove * limit);
    return gaps;
}
