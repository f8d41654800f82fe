#include "unit/LineTally.h"

#include <algorithm>

void LineTally::Sent(bool counted) {
    ++sends_;
    if (counted) {
        // Every count decays by one send's share of the window, so old sends weigh less.
        const double keep = 1.0 - 1.0 / kWindow;
        sent_ = sent_ * keep + 1.0;
        heard_ *= keep;
        wrong_ *= keep;
    }
    if (pendingCount_ == kPending) {
        // The oldest unanswered send is lost for good.
        std::copy(pending_ + 1, pending_ + kPending, pending_);
        --pendingCount_;
    }
    pending_[pendingCount_++] = counted;
}

void LineTally::Frame(const QString& text, bool wrong) {
    // The same frame again before anything was sent: the line doubled it.
    const bool copy = sends_ == lastFrameSends_ && text == lastFrame_;
    lastFrameSends_ = sends_;
    lastFrame_ = text;
    if (copy || pendingCount_ == 0) return;
    // Replies come in order, so a frame answers the newest send unless a later one came
    // for it already: then it is an older send's, come late.
    const bool counted = pending_[--pendingCount_];
    if (!counted) return;
    heard_ = std::min(sent_, heard_ + 1.0);
    if (wrong) wrong_ = std::min(heard_, wrong_ + 1.0);
}

void LineTally::Forget() {
    pendingCount_ = 0;
    lastFrameSends_ = UINT64_MAX;
    lastFrame_.clear();
}

double LineTally::LostShare() const {
    if (sent_ <= 0.0) return 0.0;
    return std::clamp(1.0 - heard_ / sent_, 0.0, 1.0);
}

double LineTally::WrongShare() const {
    if (sent_ <= 0.0) return 0.0;
    return std::clamp(wrong_ / sent_, 0.0, 1.0);
}
