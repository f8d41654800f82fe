#include "unit/LineTally.h"

#include <algorithm>

void LineTally::Sent(bool counted, int64_t now) {
    ++sends_;
    uint64_t number = UINT64_MAX;
    if (counted) {
        number = count_++;
        At(number) = Send{now};
    }
    if (pendingCount_ == kPending) {
        // The oldest unanswered send is lost for good.
        std::copy(pending_ + 1, pending_ + kPending, pending_);
        --pendingCount_;
    }
    pending_[pendingCount_++] = number;
}

void LineTally::Frame(const QString& text, bool wrong, int64_t now) {
    // The same frame again before anything was sent: the line doubled it.
    const bool copy = sends_ == lastFrameSends_ && text == lastFrame_;
    lastFrameSends_ = sends_;
    lastFrame_ = text;
    if (copy) return;
    // The line was silent since its last frame: what went into that silence is the
    // silence's, not a share the line loses.
    if (lastFrameAt_ != INT64_MIN && now - lastFrameAt_ > kSilenceMs) {
        for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
            Send& s = At(n);
            if (s.at <= lastFrameAt_) break;
            if (!s.heard) s.silence = true;
        }
    }
    lastFrameAt_ = now;
    if (pendingCount_ == 0) return;
    // Replies come in order, so a frame answers the newest send unless a later one came for
    // it already: then it is an older send's, come late.
    const uint64_t number = pending_[--pendingCount_];
    if (number == UINT64_MAX || count_ - number > kKept) return;
    Send& s = At(number);
    s.heard = true;
    s.silence = false;
    s.wrong = wrong;
}

void LineTally::Forget() {
    pendingCount_ = 0;
    lastFrameSends_ = UINT64_MAX;
    lastFrame_.clear();
}

namespace {
// The shares of a count of sends, heard and wrong among them.
void Shares(LineTally::Share& share, double heard, double wrong, double judgedHeard) {
    if (share.sent > 0.0) {
        share.lost = std::clamp(1.0 - heard / share.sent, 0.0, 1.0);
        share.wrong = std::clamp(wrong / share.sent, 0.0, 1.0);
    }
    if (share.judgedSent > 0.0) share.judgedLost = std::clamp(1.0 - judgedHeard / share.judgedSent, 0.0, 1.0);
}
}  // namespace

bool LineTally::AtWorkUpTo(uint64_t n) const {
    int sends = 0, heard = 0;
    for (uint64_t m = n + 1; m-- > 0 && count_ - m <= kKept && sends < 2 * kAtWorkAnswers; ++sends) heard += At(m).heard ? 1 : 0;
    return heard >= kAtWorkAnswers;
}

LineTally::Share LineTally::Over(int64_t spanMs, int64_t now, bool forgive, int leastSends, int64_t longestMs) const {
    const int64_t from = now - spanMs;
    const int64_t furthest = std::max(now - std::max(spanMs, longestMs), judgedFrom_);
    // The oldest and newest kept sends of the span the line answered bound it: what went
    // after the last answer is on its way, or in a silence going on. Between two answers
    // more than kSilenceMs apart the line was silent; the longest such silence is left out
    // when forgiven.
    uint64_t first = count_, last = count_;
    uint64_t quietFrom = count_, quietTo = count_;
    int64_t longest = kSilenceMs;
    const auto counted = [&] { return static_cast<int64_t>(last - first + 1) - static_cast<int64_t>(quietTo - quietFrom); };
    for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
        const Send& s = At(n);
        if (s.at < furthest) break;
        if (s.at < from && first != count_ && counted() >= leastSends) break;
        if (!s.heard) continue;
        if (forgive && first != count_ && first > n + 1 && At(first).at - s.at > longest && AtWorkUpTo(n)) {
            longest = At(first).at - s.at;
            quietFrom = n + 1;
            quietTo = first;
        }
        first = n;
        if (last == count_) last = n;
    }
    Share share;
    if (first == count_) return share;
    double heard = 0.0, wrong = 0.0, judgedHeard = 0.0;
    for (uint64_t n = first; n <= last; ++n) {
        const Send& s = At(n);
        share.sent += 1.0;
        heard += s.heard ? 1.0 : 0.0;
        wrong += s.wrong ? 1.0 : 0.0;
        if (n >= quietFrom && n < quietTo) continue;
        share.judgedSent += 1.0;
        judgedHeard += s.heard ? 1.0 : 0.0;
    }
    share.spanMs = At(last).at - At(first).at;
    Shares(share, heard, wrong, judgedHeard);
    return share;
}

LineTally::Share LineTally::Kept(int64_t now) const {
    Share share;
    double heard = 0.0, wrong = 0.0, judgedHeard = 0.0;
    int64_t oldest = now;
    // A silence going on: the sends since the last frame are its own.
    const bool silent = lastFrameAt_ != INT64_MIN && now - lastFrameAt_ > kSilenceMs;
    for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
        const Send& s = At(n);
        if (s.at < judgedFrom_) break;
        share.sent += 1.0;
        heard += s.heard ? 1.0 : 0.0;
        wrong += s.wrong ? 1.0 : 0.0;
        oldest = s.at;
        if (s.silence || (silent && !s.heard && s.at > lastFrameAt_)) continue;
        share.judgedSent += 1.0;
        judgedHeard += s.heard ? 1.0 : 0.0;
    }
    if (share.judgedSent <= 0.0) return Share{};
    share.spanMs = now - oldest;
    Shares(share, heard, wrong, judgedHeard);
    return share;
}
