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

LineTally::Share LineTally::Over(int64_t spanMs, int64_t now) const {
    const int64_t from = std::max(now - spanMs, judgedFrom_);
    // The oldest and newest kept sends of the span the line answered bound it: what went
    // after the last answer is on its way, or in a silence judged as one.
    uint64_t first = count_, last = count_;
    for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
        const Send& s = At(n);
        if (s.at < from) break;
        if (!s.heard) continue;
        first = n;
        if (last == count_) last = n;
    }
    Share share;
    if (first == count_) return share;
    double heard = 0.0, wrong = 0.0;
    for (uint64_t n = first; n <= last; ++n) {
        const Send& s = At(n);
        share.sent += 1.0;
        heard += s.heard ? 1.0 : 0.0;
        wrong += s.wrong ? 1.0 : 0.0;
    }
    share.spanMs = At(last).at - At(first).at;
    share.lost = std::clamp(1.0 - heard / share.sent, 0.0, 1.0);
    share.wrong = std::clamp(wrong / share.sent, 0.0, 1.0);
    return share;
}

LineTally::Share LineTally::Kept(int64_t now) const {
    Share share;
    double heard = 0.0, wrong = 0.0;
    int64_t oldest = now;
    for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
        const Send& s = At(n);
        if (s.at < judgedFrom_) break;
        if (s.silence) continue;
        share.sent += 1.0;
        heard += s.heard ? 1.0 : 0.0;
        wrong += s.wrong ? 1.0 : 0.0;
        oldest = s.at;
    }
    if (share.sent <= 0.0) return Share{};
    share.spanMs = now - oldest;
    share.lost = std::clamp(1.0 - heard / share.sent, 0.0, 1.0);
    share.wrong = std::clamp(wrong / share.sent, 0.0, 1.0);
    return share;
}
